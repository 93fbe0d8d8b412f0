// Benchmark hook of the stand-in page (bench/host_overhead). It reports the page's own
// load event at once ("bench-load"); when a benchmark run is armed it then fetches the
// run's plan, which the server holds back until the benchmark has read its memory
// figures, times sequential awaited calls of each case (in alternating blocks) and reports
// them ("bench-calls").
// With nothing armed the plan request is answered 404 and the page does nothing more.
(function () {
  'use strict';

  function post(record) {
    fetch('/__report', { method: 'POST', body: JSON.stringify(record), keepalive: true })
      .catch(function () {});
  }

  // The program's bridge, or the bare benchmark host's message handler "bare".
  function caller() {
    var bridge = window.__CORVANE_BRIDGE__;
    if (bridge && typeof bridge.invoke === 'function')
      return function (cmd, args) { return bridge.invoke(cmd, args); };
    var handlers = window.webkit && window.webkit.messageHandlers;
    // The bare host gets the call as JSON text, as the program's handler does: an object
    // would cost the bare host's side a conversion the program never makes.
    if (handlers && handlers.bare)
      return function (cmd, args) {
        return handlers.bare.postMessage(JSON.stringify({ cmd: cmd, args: args }));
      };
    return null;
  }

  // Each case's calls are timed in many short blocks that take turns with the other
  // cases' blocks, so that whatever else the machine does during the run weighs on every
  // case alike.
  async function timeCalls(call, c, count) {
    var settle = function () {};
    var started = performance.now();
    for (var i = 0; i < count; i++) await call(c.cmd, c.args).then(settle, settle);
    return performance.now() - started;
  }

  async function run(plan) {
    var call = caller();
    if (!call) return post({ event: 'bench-calls', url: location.href, error: 'no bridge' });
    // No scroll bar while calls are timed: an overlay scroll bar fading in and out
    // repaints the page, which with a software renderer costs more than the calls do, and
    // it came and went in one host and not the other.
    document.documentElement.style.overflow = 'hidden';
    var blocks = plan.blocks || 1;
    var perBlock = Math.ceil(plan.count / blocks);
    var elapsed = plan.cases.map(function () { return 0; });
    for (var i = 0; i < plan.cases.length; i++) await timeCalls(call, plan.cases[i], plan.warmup);
    for (var b = 0; b < blocks; b++) {
      // A new order each block, so that nothing periodic (a caret's blink, a timer) can
      // keep falling on the same case.
      var order = plan.cases.map(function (_, k) { return k; });
      for (var k = order.length - 1; k > 0; k--) {
        var r = Math.floor(Math.random() * (k + 1));
        var t = order[k]; order[k] = order[r]; order[r] = t;
      }
      for (var j = 0; j < order.length; j++)
        elapsed[order[j]] += await timeCalls(call, plan.cases[order[j]], perBlock);
    }
    var rates = {};
    plan.cases.forEach(function (c, k) { rates[c.name] = perBlock * blocks / (elapsed[k] / 1000); });
    post({ event: 'bench-calls', url: location.href, round: plan.round, rates: rates });
  }

  window.addEventListener('load', function () {
    post({ event: 'bench-load', url: location.href });
    fetch('/__bench-plan', { cache: 'no-store' })
      .then(function (r) { return r.ok ? r.json() : null; })
      .then(function (plan) { if (plan) return run(plan); })
      .catch(function () {});
  });
})();
