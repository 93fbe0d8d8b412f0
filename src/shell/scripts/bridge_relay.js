// The bridge's relay, in an isolated world of the top frame: the page can neither see nor
// replace anything used here. Called with { handler, request, answer, topFrame, subFrame }:
// the program's message handler, the event names it shares with the page-side object, and
// the marks for a request from the top frame or a sub-frame.
(function (names) {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers[names.handler];
  if (!handler) return;
  var REQUEST = names.request, ANSWER = names.answer;
  // Computed in this world, where the page cannot redefine window.top. The request text
  // goes to the program unread behind this mark; the program parses it once.
  var mark = window.top === window ? names.topFrame : names.subFrame;
  function answer(text) {
    document.dispatchEvent(new CustomEvent(ANSWER, { detail: text }));
  }
  document.addEventListener(REQUEST, function (event) {
    var text = event.detail;
    if (typeof text !== 'string') return;
    handler.postMessage(mark + text).then(function (reply) {
      answer(String(reply));
    }, function (error) {
      // The program failed the message itself (it answers every call it can name): the
      // call's id is read only now, and a request without one is not answered.
      var request;
      try { request = JSON.parse(text); } catch (e) { return; }
      if (!request || typeof request.id !== 'string') return;
      answer(JSON.stringify({ id: request.id, ok: false,
                              error: String(error && error.message || error) }));
    });
  });
})
