// Benchmark hook of the stand-in page (bench/host_overhead). It reports the page's own
// load event at once ("bench-load"). When a benchmark run is armed it hides the page's
// scroll bar, then fetches the run's plan, which the server holds back until the
// benchmark has read its memory figures, and times sequential awaited calls in blocks,
// each when the benchmark gives this page its turn, reporting each block ("bench-block").
// With nothing armed the server answers 404 and the page does nothing more.
(function () {
  'use strict';

  function post(record) {
    fetch('/__report', { method: 'POST', body: JSON.stringify(record), keepalive: true })
      .catch(function () {});
  }

  function get(path) {
    return fetch(path, { cache: 'no-store' }).then(function (r) {
      if (!r.ok) throw new Error(path + ': ' + r.status);
      return r;
    });
  }

  // The program's bridge, or the bare benchmark host's message handler "bare"; `runner`
  // names which, for the benchmark's turns.
  function host() {
    var bridge = window.__CORVANE_BRIDGE__;
    if (bridge && typeof bridge.invoke === 'function')
      return { runner: 'program', call: function (cmd, args) { return bridge.invoke(cmd, args); } };
    var handlers = window.webkit && window.webkit.messageHandlers;
    // The bare host gets the call as JSON text, as the program's handler does: an object
    // would cost the bare host's side a conversion the program never makes.
    if (handlers && handlers.bare)
      return { runner: 'bare', call: function (cmd, args) {
        return handlers.bare.postMessage(JSON.stringify({ cmd: cmd, args: args }));
      } };
    return null;
  }

  async function timeCalls(call, c, count) {
    var settle = function () {};
    var started = performance.now();
    for (var i = 0; i < count; i++) await call(c.cmd, c.args).then(settle, settle);
    return performance.now() - started;
  }

  async function run(plan) {
    var self = host();
    if (!self) return post({ event: 'bench-error', url: location.href, error: 'no bridge' });
    var perBlock = Math.ceil(plan.count / plan.blocks);
    for (var b = 0; b < plan.blocks; b++) {
      await get('/__bench-turn?runner=' + self.runner + '&block=' + b);
      if (b === 0)
        for (var i = 0; i < plan.cases.length; i++) await timeCalls(self.call, plan.cases[i], plan.warmup);
      // A new order each block, so that nothing periodic (a caret's blink, a timer) can
      // keep falling on the same case.
      var order = plan.cases.map(function (_, k) { return k; });
      for (var k = order.length - 1; k > 0; k--) {
        var r = Math.floor(Math.random() * (k + 1));
        var t = order[k]; order[k] = order[r]; order[r] = t;
      }
      var elapsed = {};
      for (var j = 0; j < order.length; j++) {
        var c = plan.cases[order[j]];
        elapsed[c.name] = await timeCalls(self.call, c, perBlock);
      }
      post({ event: 'bench-block', runner: self.runner, block: b, calls: perBlock,
             elapsed: elapsed });
    }
  }

  window.addEventListener('load', function () {
    post({ event: 'bench-load', url: location.href });
    get('/__bench-armed')
      .then(function () {
        // No scroll bar: an overlay scroll bar fading in and out repaints the page, which
        // with a software renderer costs more than the calls do. Hidden at once, so that
        // whatever the change sets off is over before the benchmark reads the memory.
        document.documentElement.style.overflow = 'hidden';
        return get('/__bench-plan');
      })
      .then(function (r) { return r.json(); })
      .then(run)
      .catch(function () {});
  });
})();
