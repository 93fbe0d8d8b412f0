// The everyday section of the stand-in page: files the page makes itself and hands over
// as downloads, uploads through file fields, printing, and the clipboard. Each step is
// reported (window.standinReport, page.js), so that a test can check what the page got.
(function () {
  'use strict';
  var report = window.standinReport;

  // The exports' bytes: the tests compare the saved files with these.
  var BLOB_EXPORT = 'id,total,note\n1,9.50,caf\u00e9\n2,12.00,na\u00efve\n';
  var DATA_EXPORT_BASE64 = btoa('when,what\n2026-12-17,data export\n');
  // Nine mebibytes of zeros, as base64 (four letters for three bytes): over the cap.
  var BIG_DATA_BYTES = 9 * 1024 * 1024;

  function download(href, name) {
    var a = document.createElement('a');
    a.href = href;
    a.download = name;
    a.style.display = 'none';
    document.body.appendChild(a);
    a.click();
    a.remove();
  }

  function on(id, type, handler) {
    document.getElementById(id).addEventListener(type, handler);
  }

  on('ex-blob', 'click', function () {
    var url = URL.createObjectURL(new Blob([BLOB_EXPORT], { type: 'text/csv' }));
    download(url, 'export.csv');
    // The download reads the blob after this click; it stays for a while.
    setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
    report('export', { target: 'ex-blob', url: url });
  });
  on('ex-data', 'click', function () {
    download('data:text/csv;base64,' + DATA_EXPORT_BASE64, 'data-export.csv');
    report('export', { target: 'ex-data' });
  });
  on('ex-data-big', 'click', function () {
    download('data:application/octet-stream;base64,' + 'A'.repeat(BIG_DATA_BYTES / 3 * 4),
             'too-large.bin');
    report('export', { target: 'ex-data-big' });
  });

  // A page built in a blob and opened rather than saved: the window never shows it.
  on('ex-blob-show', 'click', function () {
    var url = URL.createObjectURL(new Blob(['<p>a page made by the page</p>'],
                                           { type: 'text/html' }));
    report('export', { target: 'ex-blob-show', url: url });
    location.href = url;
  });

  // Uploads: the name, size and SHA-256 of every chosen file; a cancelled chooser reports
  // what the field holds afterwards.
  function hex(buffer) {
    return Array.prototype.map.call(new Uint8Array(buffer), function (b) {
      return ('0' + b.toString(16)).slice(-2);
    }).join('');
  }
  function describe(file) {
    return file.arrayBuffer().then(function (bytes) {
      return crypto.subtle.digest('SHA-256', bytes).then(function (digest) {
        return { name: file.name, size: file.size, sha256: hex(digest) };
      });
    });
  }
  function reportFiles(event, input) {
    Promise.all(Array.prototype.map.call(input.files, describe)).then(function (files) {
      report(event, { target: input.id, files: files });
    });
  }
  ['up-one', 'up-many'].forEach(function (id) {
    on(id, 'change', function () { reportFiles('upload', this); });
    on(id, 'cancel', function () { reportFiles('upload-cancel', this); });
  });

  on('print-page', 'click', function () {
    report('print', { target: 'print-page' });
    window.print();
  });
  // With the box ticked, the page keeps Ctrl+P for itself, as an editor might.
  document.addEventListener('keydown', function (e) {
    if (!(e.ctrlKey && (e.key === 'p' || e.key === 'P'))) return;
    var taken = document.getElementById('print-take-key').checked;
    if (taken) e.preventDefault();
    report('print-key', { taken: taken });
  });

  on('clip-write', 'click', function () {
    var text = 'copied by the page ' + Date.now().toString(36);
    var write = navigator.clipboard && navigator.clipboard.writeText
        ? navigator.clipboard.writeText(text)
        : Promise.reject(new Error('navigator.clipboard is missing'));
    write.then(function () { report('clipboard-write', { ok: true, text: text }); },
               function (error) {
                 report('clipboard-write', { ok: false, text: text, error: String(error) });
               });
  });
  on('paste-field', 'input', function () {
    report('field', { target: 'paste-field', value: this.value });
  });
})();
