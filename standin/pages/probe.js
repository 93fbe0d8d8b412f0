// Bridge probes of the stand-in service, shared by the test page and the probe pages.
// Each case is one bridge call; every answer (or refusal) is reported as a `command`
// event carrying the probe's name, then `probe-done` ends the run.
(function () {
  'use strict';

  // Calls a page on an allowed origin makes: the argument reader's answers, names
  // without a grant, and a window move without a mouse press.
  var ALLOWED_CASES = [
    ['get_device_battery', {}],
    ['get_device_battery', { ignored: [1, 2] }],
    ['set_traffic_light_y', { y: 20.5 }],
    ['set_traffic_light_y', { y: '20' }],
    ['set_traffic_light_y', {}],
    ['set_traffic_light_y', null],
    ['set_traffic_light_y', 'y=20'],
    ['set_traffic_light_y', 'bytes'],
    ['set_traffic_light_y', { y: -5 }],
    ['start_auth_session', { url: 5 }],
    ['Set_Traffic_Light_Y', { y: 20 }],
    ['no_such_command', {}],
    ['plugin:window|close', { label: 'main' }],
    ['plugin:event|listen', { event: 'x' }],
    ['plugin:window|start_dragging', { label: 'main' }],
    ['set_traffic_light_y', { y: 12 }]
  ];

  // Calls a page on a refused origin makes: every one is refused.
  var REFUSED_CASES = [
    ['get_device_battery', {}],
    ['set_traffic_light_y', { y: 20 }],
    ['start_auth_session', { url: 'https://project.supabase.test/auth/v1/authorize' }],
    ['plugin:window|start_dragging', { label: 'main' }],
    ['no_such_command', {}]
  ];

  function post(record) {
    return fetch('/__report', { method: 'POST', body: JSON.stringify(record), keepalive: true })
      .catch(function () {});
  }

  function argsOf(args) {
    // 'bytes' stands for a typed array, which cannot be written in the table as JSON.
    return args === 'bytes' ? new Uint8Array([123, 125]) : args;
  }

  function call(probe, index, c) {
    var bridge = window.__CORVANE_BRIDGE__;
    var record = { event: 'command', probe: probe, index: index, cmd: c[0], args: c[1],
                   url: location.href };
    if (!bridge || typeof bridge.invoke !== 'function') {
      record.ok = false;
      record.error = 'no bridge';
      return post(record);
    }
    var pending;
    try { pending = Promise.resolve(bridge.invoke(c[0], argsOf(c[1]))); }
    catch (e) { pending = Promise.reject(e); }
    return pending.then(function (value) {
      record.ok = true;
      record.value = value === undefined ? null : value;
    }, function (error) {
      record.ok = false;
      record.error = typeof error === 'string' ? error : 'not a string: ' + String(error);
    }).then(function () { return post(record); });
  }

  function run(probe, cases) {
    var chain = Promise.resolve();
    cases.forEach(function (c, i) {
      chain = chain.then(function () { return call(probe, i, c); });
    });
    return chain.then(function () {
      return post({ event: 'probe-done', probe: probe, count: cases.length, url: location.href });
    });
  }

  window.standinProbe = {
    runAllowed: function () { return run('allowed', ALLOWED_CASES); },
    runRefused: function () { return run('refused', REFUSED_CASES); }
  };
})();
