// The stand-in service page: shows and reports what the program gives the page.
(function () {
  'use strict';
  var probe = window.__standin;

  // Reports go to the server that served the page, one JSON object each; the server
  // appends them to its report log with the host they came from.
  function report(event, data) {
    var record = Object.assign({ event: event, url: location.href }, data || {});
    var body = JSON.stringify(record);
    try {
      fetch('/__report', { method: 'POST', body: body, keepalive: true }).catch(function () {
        if (navigator.sendBeacon) navigator.sendBeacon('/__report', body);
      });
    } catch (e) {
      if (navigator.sendBeacon) navigator.sendBeacon('/__report', body);
    }
    logLine(event + ' ' + body);
  }
  window.standinReport = report;

  function logLine(text) {
    var li = document.createElement('li');
    li.textContent = text;
    var log = document.getElementById('event-log');
    log.insertBefore(li, log.firstChild);
  }

  function show(id, value) {
    var el = document.getElementById(id);
    if (!el) return;
    el.textContent = String(value);
    el.className = value === true ? 'yes' : value === false ? 'no' : '';
  }

  function lateFlags() {
    return {
      desktop: window.__CORVANE_DESKTOP__ === true,
      authSession: window.__CORVANE_DESKTOP_AUTH_SESSION__ === true,
      macApp: document.documentElement.classList.contains('mac-app'),
      dragInit: window.__corvaneDragInit === true
    };
  }

  // Where each marked element sits, in CSS pixels of the viewport, so that a test can
  // press on it as a person would.
  function rects() {
    var out = {};
    document.querySelectorAll('[data-probe]').forEach(function (el) {
      var r = el.getBoundingClientRect();
      out[el.id] = [r.left, r.top, r.width, r.height];
    });
    return out;
  }

  function storageValue() {
    try { return window.localStorage.getItem('standin'); } catch (e) { return null; }
  }

  function cookieValue() {
    var m = document.cookie.match(/(?:^|;\s*)standin=([^;]*)/);
    return m ? decodeURIComponent(m[1]) : null;
  }

  function navigationType() {
    var nav = performance.getEntriesByType && performance.getEntriesByType('navigation')[0];
    return nav ? nav.type : '';
  }

  function showState() {
    var early = probe.early, late = lateFlags();
    Object.keys(early).forEach(function (k) { show('early-' + k, early[k]); });
    Object.keys(late).forEach(function (k) { show('late-' + k, late[k]); });
    show('listeners', probe.documentMousedown.length);
    show('cookie-value', cookieValue());
    show('storage-value', storageValue());
  }

  // The program adds the class and installs its drag listener once the load has
  // finished, which is after the page's own load event. Wait for both (or give up after
  // a while), then a little longer so that a second listener would be counted too.
  function reportLoaded() {
    var started = Date.now();
    function ready() {
      return document.documentElement.classList.contains('mac-app') &&
             probe.documentMousedown.length > 0;
    }
    function poll() {
      if (!ready() && Date.now() - started < 5000) return setTimeout(poll, 25);
      setTimeout(function () {
        showState();
        report('loaded', {
          early: probe.early,
          late: lateFlags(),
          mousedownListeners: probe.documentMousedown.length,
          cookie: cookieValue(),
          storage: storageValue(),
          bridge: typeof window.__CORVANE_BRIDGE__,
          navigationType: navigationType(),
          rects: rects(),
          viewport: { width: window.innerWidth, height: window.innerHeight,
                      dpr: window.devicePixelRatio },
          waitedMs: Date.now() - started
        });
      }, 300);
    }
    poll();
  }

  function idOf(node) {
    var el = node && node.nodeType === 1 ? node : node && node.parentElement;
    var withId = el && el.closest ? el.closest('[id]') : null;
    return withId ? withId.id : '';
  }

  // Listeners on window run after the document's in the bubbling phase, so they see
  // whether the program's drag listener cancelled the press.
  window.addEventListener('mousedown', function (e) {
    report('mousedown', { target: idOf(e.target), button: e.button,
                          defaultPrevented: e.defaultPrevented,
                          x: e.clientX, y: e.clientY });
  });
  window.addEventListener('mouseup', function (e) {
    var selection = String(window.getSelection ? window.getSelection() : '');
    report('selection', { target: idOf(e.target), button: e.button, text: selection });
  });

  // Window resizes and page zoom both change the viewport's size in CSS pixels.
  window.addEventListener('resize', function () {
    report('resize', { width: window.innerWidth, height: window.innerHeight,
                       dpr: window.devicePixelRatio });
  });

  // Deep links: each "deep-link" event is listed in the page and reported with its number
  // in this document (`count`), so that a test can tell that nothing came in between.
  // With ?no-deep-link-listener the page listens for none: it only notes, after the
  // fact, that one was dispatched to it ("deep-link-unheard").
  var deepLinkCount = 0;
  function showDeepLink(detail) {
    var text = typeof detail === 'string' ? detail : JSON.stringify(detail);
    var li = document.createElement('li');
    li.textContent = text;
    document.getElementById('deep-links').appendChild(li);
    // The heading stays in view at the foot of the window: the count and the latest link.
    document.getElementById('deep-link-latest').textContent =
        '(' + deepLinkCount + ', the latest: ' + text + ')';
  }
  if (new URLSearchParams(location.search).has('no-deep-link-listener')) {
    var dispatch = window.dispatchEvent;
    window.dispatchEvent = function (event) {
      var result = dispatch.apply(this, arguments);
      if (event && event.type === 'deep-link') {
        deepLinkCount++;
        report('deep-link-unheard', { detail: event.detail, count: deepLinkCount });
      }
      return result;
    };
  } else {
    window.addEventListener('deep-link', function (e) {
      deepLinkCount++;
      showDeepLink(e.detail);
      report('deep-link', { detail: e.detail, count: deepLinkCount });
    });
  }
  window.addEventListener('corvane-auth-session', function (e) {
    report('auth', { detail: e.detail });
  });

  document.getElementById('drag-link').addEventListener('click', function (e) {
    e.preventDefault();
    report('click', { target: 'drag-link' });
  });
  document.getElementById('drag-button').addEventListener('click', function () {
    report('click', { target: 'drag-button' });
  });

  // Names that must not leave the Downloads folder, suggested by the page and by the
  // server alike: each click downloads the next one.
  var UNSAFE_NAMES = ['../x', '.bashrc', 'sub/dir.txt'];
  var unsafeClicks = 0;
  document.getElementById('dl-unsafe').addEventListener('click', function () {
    var name = UNSAFE_NAMES[unsafeClicks++ % UNSAFE_NAMES.length];
    this.href = '/files/named?name=' + encodeURIComponent(name);
    this.download = name;
    report('click', { target: 'dl-unsafe', name: name });
  });

  document.getElementById('set-cookie').addEventListener('click', function () {
    var value = 'v' + Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
    document.cookie = 'standin=' + encodeURIComponent(value) +
                      '; max-age=31536000; path=/; secure; samesite=lax';
    try { window.localStorage.setItem('standin', value); } catch (e) {}
    showState();
    report('cookie-set', { value: value, cookie: cookieValue(), storage: storageValue() });
  });

  // Commands through the script bridge. Each entry makes one button; add entries here to
  // exercise further commands. Every answer (or refusal) is shown and reported.
  var COMMANDS = [
    { id: 'cmd-battery', label: 'get_device_battery', cmd: 'get_device_battery', args: {} },
    { id: 'cmd-traffic-30', label: 'set_traffic_light_y 30', cmd: 'set_traffic_light_y',
      args: { y: 30 } },
    { id: 'cmd-auth', label: 'start_auth_session', cmd: 'start_auth_session',
      args: { url: 'https://project.supabase.test/auth/v1/authorize?provider=apple' } },
    { id: 'cmd-traffic-20', label: 'set_traffic_light_y 20', cmd: 'set_traffic_light_y',
      args: { y: 20 } },
    // Probes (probe.js): the whole table of calls from this page, a framed page of another
    // origin, and the refused origins one after the other (then back here).
    { id: 'cmd-probe', label: 'probe', run: function () {
      if (window.standinProbe) window.standinProbe.runAllowed();
    } },
    { id: 'cmd-frame', label: 'framed probe', run: function () {
      var frame = document.createElement('iframe');
      frame.src = 'https://app.corvane.test/standin/frame.html';
      frame.width = '200';
      frame.height = '40';
      // Out of the page's flow, so that nothing the tests press on moves.
      frame.style.position = 'fixed';
      frame.style.right = '8px';
      frame.style.bottom = '8px';
      document.body.appendChild(frame);
    } },
    { id: 'cmd-refused', label: 'refused origins', run: function () {
      var back = 'https://corvane.test/app';
      var port = 'https://corvane.test:8443/standin/probe.html?next=' + encodeURIComponent(back);
      var apple = 'https://appleid.apple.test/standin/probe.html?next=' + encodeURIComponent(port);
      location.href = 'https://project.supabase.test/standin/probe.html?next=' +
                      encodeURIComponent(apple);
    } },
    // Sign-in that stays on the provider's page, and one the program refuses.
    { id: 'cmd-auth-hold', label: 'start_auth_session hold', cmd: 'start_auth_session',
      args: { url: 'https://project.supabase.test/auth/v1/authorize?provider=x&hold=1' } },
    { id: 'cmd-auth-twice', label: 'start_auth_session twice', run: function () {
      invoke('start_auth_session',
             { url: 'https://project.supabase.test/auth/v1/authorize?provider=x&hold=1' });
      invoke('start_auth_session',
             { url: 'https://project.supabase.test/auth/v1/authorize?provider=x' });
    } },
    { id: 'cmd-auth-unreachable', label: 'start_auth_session unreachable',
      cmd: 'start_auth_session',
      args: { url: 'https://project.supabase.test:8449/auth/v1/authorize?provider=x' } },
    { id: 'cmd-auth-http', label: 'start_auth_session http', cmd: 'start_auth_session',
      args: { url: 'http://user:pw@project.supabase.test/auth/v1/authorize' } },
    // This page again, without a listener for deep links.
    { id: 'cmd-no-deep-link-listener', label: 'no deep-link listener', run: function () {
      location.href = '/app?no-deep-link-listener';
    } },
    // A link of the program's own scheme: the default handler the browser's way hands it
    // to is the program itself.
    { id: 'cmd-own-scheme', label: 'corvane: link', run: function () {
      location.href = 'corvane://auth/from-the-page?n=1';
    } }
  ];

  function invoke(cmd, args) {
    var bridge = window.__CORVANE_BRIDGE__;
    function answer(ok, value) {
      var result = { cmd: cmd, args: args, ok: ok };
      result[ok ? 'value' : 'error'] = value;
      document.getElementById('command-result').textContent = JSON.stringify(result);
      report('command', result);
      return result;
    }
    if (!bridge || typeof bridge.invoke !== 'function')
      return Promise.resolve(answer(false, 'no bridge'));
    var pending;
    try { pending = Promise.resolve(bridge.invoke(cmd, args)); }
    catch (e) { pending = Promise.reject(e); }
    return pending.then(function (value) { return answer(true, value); },
                        function (error) { return answer(false, String(error)); });
  }
  window.standinInvoke = invoke;

  var box = document.getElementById('command-buttons');
  COMMANDS.forEach(function (c) {
    var b = document.createElement('button');
    b.type = 'button';
    b.id = c.id;
    b.setAttribute('data-probe', '');
    b.textContent = c.label;
    b.addEventListener('click', function () {
      if (c.run) c.run();
      else invoke(c.cmd, c.args);
    });
    box.appendChild(b);
  });

  showState();
  if (document.readyState === 'complete') reportLoaded();
  else window.addEventListener('load', reportLoaded);
})();
