// The bridge's page-side object, in the page's own world of the top frame. The program's
// web-process module calls this before any script of the page runs, with { object, invoke }
// (the object's name on window and its call function) and `post`, a native function the
// page never sees: post(requestText, done) hands one request to the program, which reads
// the page's URL and frame itself, and calls done(answerText) once with its answer, or
// done(null, errorText) when the request could not reach it.
//
// Typed arrays and ArrayBuffers are sent as a bytes payload: the command's argument reader
// then refuses them.
(function (names, post) {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, names.object)) return;
  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  }
  function settle(resolve, reject, answerText, failure) {
    var answer = null;
    try { answer = JSON.parse(answerText); } catch (e) {}
    if (answer && answer.ok === true) resolve(answer.value);
    else if (answer && answer.ok === false) reject(String(answer.error));
    else reject(String(failure || 'the program did not answer'));
  }
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var message = { cmd: String(cmd), bytes: false, args: {} };
      if (isBytes(args)) message.bytes = true;
      else if (args !== undefined) message.args = args;
      var text;
      try { text = JSON.stringify(message); } catch (e) { reject(String(e)); return; }
      post(text, function (answerText, failure) {
        settle(resolve, reject, answerText, failure);
      });
    });
  }
  var object = {};
  object[names.invoke] = invoke;
  Object.defineProperty(window, names.object, {
    value: Object.freeze(object),
    enumerable: false, configurable: false, writable: false
  });
})
