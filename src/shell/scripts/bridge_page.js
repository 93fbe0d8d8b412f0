// The bridge's page-side object, in the page's own world of the top frame. Called with
// { object, invoke, request, answer }: the object's name on window, its call function, and
// the request and answer event names it shares with the relay.
//
// Answers are matched to calls by a fresh id; an answer event the page forges can only
// settle (or miss) the page's own promises. Typed arrays and ArrayBuffers are sent as a
// bytes payload: the command's argument reader then refuses them.
(function (names) {
  'use strict';
  if (window.top !== window) return;
  if (Object.prototype.hasOwnProperty.call(window, names.object)) return;
  var REQUEST = names.request, ANSWER = names.answer;
  var pending = new Map();
  var prefix = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var counter = 0;
  document.addEventListener(ANSWER, function (event) {
    var answer;
    try { answer = JSON.parse(event.detail); } catch (e) { return; }
    if (!answer || typeof answer.id !== 'string') return;
    var entry = pending.get(answer.id);
    if (!entry) return;
    pending.delete(answer.id);
    if (answer.ok === true) entry.resolve(answer.value);
    else entry.reject(String(answer.error));
  });
  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  }
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      counter += 1;
      var id = prefix + ':' + counter;
      var message = { id: id, cmd: String(cmd), bytes: false, args: {} };
      if (isBytes(args)) message.bytes = true;
      else if (args !== undefined) message.args = args;
      var text;
      try { text = JSON.stringify(message); } catch (e) { reject(String(e)); return; }
      pending.set(id, { resolve: resolve, reject: reject });
      document.dispatchEvent(new CustomEvent(REQUEST, { detail: text }));
    });
  }
  var object = {};
  object[names.invoke] = invoke;
  Object.defineProperty(window, names.object, {
    value: Object.freeze(object),
    enumerable: false, configurable: false, writable: false
  });
})
