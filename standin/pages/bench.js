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
    if (handlers && handlers.bare)
      return function (cmd, args) { return handlers.bare.postMessage({ cmd: cmd, args: args }); };
    return null;
  }

  // Each case's calls are timed in blocks that take turns with the other cases' blocks,
  // so that whatever else the machine does during the run weighs on every case alike.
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
      for (var j = 0; j < plan.cases.length; j++)
        elapsed[j] += await timeCalls(call, plan.cases[j], perBlock);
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
