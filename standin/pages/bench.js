// Benchmark hook of the stand-in page (bench/host_overhead). It reports the page's own
// load event at once ("bench-load"); when a benchmark run is armed it then fetches the
// run's plan, which the server holds back until the benchmark has read its memory
// figures, times sequential awaited calls of each case and reports them ("bench-calls").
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

  async function callsPerSecond(call, c, warmup, count) {
    var settle = function () {};
    for (var i = 0; i < warmup; i++) await call(c.cmd, c.args).then(settle, settle);
    var started = performance.now();
    for (var j = 0; j < count; j++) await call(c.cmd, c.args).then(settle, settle);
    return count / ((performance.now() - started) / 1000);
  }

  async function run(plan) {
    var call = caller();
    if (!call) return post({ event: 'bench-calls', url: location.href, error: 'no bridge' });
    var rates = {};
    for (var i = 0; i < plan.cases.length; i++) {
      var c = plan.cases[i];
      rates[c.name] = await callsPerSecond(call, c, plan.warmup, plan.count);
    }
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
