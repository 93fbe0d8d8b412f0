// The stand-in's links page: every kind of link the tests follow, on every road a page
// has to one. A row per link, a cell per road; each cell is an element the test clicks.
// Roads that must not count as the user's click (a script, a redirect, an inserted
// frame, a frame that navigates itself) start 1.5 s after the click, past the second for
// which WebKit still counts a timer as the click's, and are reported as they start.
(function () {
  'use strict';

  var LINKS = {
    web: 'https://example.test/page?from=links',
    mail: 'mailto:someone@corvane.test?subject=hello',
    attach: 'mailto:someone@corvane.test?attach=%2Fetc%2Fpasswd',
    tel: 'tel:+15550100',
    custom: 'x-corvane-test://run/440',
    unknown: 'x-nobody-opens://thing',
    smb: 'smb://attacker.test/share/x.desktop',
    file: 'file:///etc/passwd',
    data: 'data:text/html,%3Cp%3Edata%20page%3C/p%3E',
    blank: 'about:blank',
    own: 'corvane://links/from-the-page?n=1',
    js: 'javascript:document.title%3D%22ran%22'
  };
  var LATER_MS = 1500;

  function report(event, data) {
    var body = JSON.stringify(Object.assign({ event: event, url: location.href }, data || {}));
    fetch('/__report', { method: 'POST', body: body, keepalive: true }).catch(function () {});
  }

  function later(road, key, run) {
    return function () {
      setTimeout(function () { report('road', { road: road, link: key }); run(); }, LATER_MS);
    };
  }

  function frame(src) {
    var f = document.createElement('iframe');
    f.src = src;
    document.getElementById('frames').appendChild(f);
  }

  var ROADS = {
    click: function (key, url) {
      var a = document.createElement('a');
      a.href = url;
      a.textContent = 'click';
      return a;
    },
    blank: function (key, url) {
      var a = document.createElement('a');
      a.href = url;
      a.target = '_blank';
      a.textContent = 'new window';
      return a;
    },
    open: function (key, url) {
      return button('window.open', function () { window.open(url); });
    },
    script: function (key, url) {
      return button('script', later('script', key, function () { location.href = url; }));
    },
    redirect: function (key, url) {
      return button('302', later('redirect', key, function () {
        location.href = '/redirect?to=' + encodeURIComponent(url);
      }));
    },
    refresh: function (key, url) {
      return button('refresh', later('refresh', key, function () {
        location.href = '/links?refresh=' + encodeURIComponent(url);
      }));
    },
    iframe: function (key, url) {
      return button('iframe', later('iframe', key, function () { frame(url); }));
    },
    subframe: function (key, url) {
      return button('frame navigates', later('subframe', key, function () {
        frame('https://example.test/framed?to=' + encodeURIComponent(url));
      }));
    }
  };

  function button(label, onclick) {
    var b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.addEventListener('click', onclick);
    return b;
  }

  var head = document.querySelector('#cases thead tr');
  Object.keys(ROADS).forEach(function (road) {
    var th = document.createElement('th');
    th.textContent = road;
    head.appendChild(th);
  });
  var body = document.querySelector('#cases tbody');
  Object.keys(LINKS).forEach(function (key) {
    var tr = document.createElement('tr');
    var name = document.createElement('td');
    name.textContent = key;
    tr.appendChild(name);
    Object.keys(ROADS).forEach(function (road) {
      var td = document.createElement('td');
      var el = ROADS[road](key, LINKS[key]);
      el.id = road + '-' + key;
      el.setAttribute('data-probe', '');
      td.appendChild(el);
      tr.appendChild(td);
    });
    body.appendChild(tr);
  });

  document.getElementById('frame-third-party').addEventListener('click', function () {
    frame('https://example.test/framed');
  });
  document.getElementById('frame-srcdoc').addEventListener('click', function () {
    var f = document.createElement('iframe');
    f.srcdoc = '<p>srcdoc</p><script>parent.postMessage("srcdoc-ran", "*")<\/script>';
    document.getElementById('frames').appendChild(f);
  });
  window.addEventListener('message', function (e) {
    if (e.data === 'srcdoc-ran') report('srcdoc-ran', {});
  });
  document.getElementById('page-call').addEventListener('click', function () {
    var asked = performance.now();
    window.__CORVANE_BRIDGE__.invoke('set_traffic_light_y', { y: 12 }).then(function (v) {
      report('page-call', { ok: true, ms: performance.now() - asked });
    }, function (error) {
      report('page-call', { ok: false, error: String(error), ms: performance.now() - asked });
    });
  });
  window.addEventListener('deep-link', function (e) { report('deep-link', { detail: e.detail }); });

  // As the service's page reports them (see page.js): where the test can press, and what
  // the page saw of each press.
  window.addEventListener('mousedown', function (e) {
    report('mousedown', { target: e.target.id || '', button: e.button, x: e.clientX, y: e.clientY });
  });
  window.addEventListener('mouseup', function (e) {
    report('selection', { target: e.target.id || '', button: e.button, text: '' });
  });
  function rects() {
    var out = {};
    document.querySelectorAll('[data-probe]').forEach(function (el) {
      var r = el.getBoundingClientRect();
      out[el.id] = [r.left, r.top, r.width, r.height];
    });
    return out;
  }
  window.addEventListener('load', function () {
    report('loaded', { rects: rects(), links: LINKS });
  });
})();
