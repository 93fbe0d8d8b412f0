// The bridge's relay, in an isolated world of the top frame: the page can neither see nor
// replace anything used here. Called with { handler, request, answer }: the program's
// message handler and the event names it shares with the page-side object.
(function (names) {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers[names.handler];
  if (!handler) return;
  var REQUEST = names.request, ANSWER = names.answer;
  // Computed in this world, where the page cannot redefine window.top.
  var top = window.top === window;
  function answer(text) {
    document.dispatchEvent(new CustomEvent(ANSWER, { detail: text }));
  }
  document.addEventListener(REQUEST, function (event) {
    var text = event.detail;
    if (typeof text !== 'string') return;
    var request;
    try { request = JSON.parse(text); } catch (e) { return; }
    if (!request || typeof request.id !== 'string') return;
    var id = request.id;
    var message = JSON.stringify({ id: id, cmd: String(request.cmd),
                                   args: request.args, bytes: request.bytes === true,
                                   top: top });
    handler.postMessage(message).then(function (reply) {
      answer(String(reply));
    }, function (error) {
      answer(JSON.stringify({ id: id, ok: false,
                              error: String(error && error.message || error) }));
    });
  });
})
