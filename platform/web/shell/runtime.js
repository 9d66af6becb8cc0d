// The page side of the web runtime, put in front of the generated module (--pre-js). It fetches the
// shipped files and decodes the pictures while the wasm downloads, holds them back from main() until
// they are ready, and keeps the few browser objects the C++ side reaches through EM_JS: the canvas, the
// dialogs, the stores' localStorage and the pictures.
Module.zozi = (function () {
  const z = {};
  z.canvas = document.getElementById('canvas');
  z.pictures = new Map();  // SVG text -> decoded <img>
  z.firstFrameMs = null;   // performance.now() when the first frame was handed to the browser
  z.startMs = null;        // when main() started

  // The files the page lists (index.html sets Module.zoziFiles): fetched at once, in parallel with the
  // wasm. A picture is decoded by the browser's image decoder before the game may draw it.
  const files = Module.zoziFiles || [];
  const fetched = Promise.all(files.map(function (path) {
    return fetch(path).then(function (r) {
      if (!r.ok) throw new Error(path + ': HTTP ' + r.status);
      return r.text();
    }).then(function (text) {
      const item = {path: path, text: text};
      if (/\.svg$/i.test(path)) return z.decodePicture(text).then(function () { return item; });
      return item;
    }).catch(function (e) {
      console.warn('not loaded: ' + path + ' (' + e + ')');
      return null;
    });
  }));

  // A JS string as malloc'd UTF-8 for the C++ side, which frees it (JsText.h).
  z.newText = function (s) {
    const n = lengthBytesUTF8(s) + 1;
    const p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
  };

  z.decodePicture = function (text) {
    if (z.pictures.has(text)) return Promise.resolve(z.pictures.get(text));
    const img = new Image();
    const url = URL.createObjectURL(new Blob([text], {type: 'image/svg+xml'}));
    img.src = url;
    z.pictures.set(text, img);
    return img.decode().catch(function (e) { console.warn('picture not decoded: ' + e); })
        .then(function () { return img; });
  };

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    z.preRunMs = performance.now();
    Module.addRunDependency('zozi-files');
    fetched.then(function (items) {
      items.forEach(function (item) {
        if (!item) return;
        const slash = item.path.lastIndexOf('/');
        if (slash > 0) FS.mkdirTree('/' + item.path.substring(0, slash));
        FS.writeFile('/' + item.path, item.text);
      });
      z.filesMs = performance.now();
      Module.removeRunDependency('zozi-files');
    });
  });

  // The drawable size of the canvas in device pixels; the canvas's backing store follows its CSS box.
  z.fitCanvas = function () {
    const c = z.canvas;
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(c.clientWidth * dpr));
    const h = Math.max(1, Math.round(c.clientHeight * dpr));
    if (c.width !== w) c.width = w;
    if (c.height !== h) c.height = h;
    return [w, h];
  };

  // Device pixels per CSS pixel of the canvas, as the last fit left them.
  z.canvasScale = function () {
    const c = z.canvas;
    return [c.clientWidth > 0 ? c.width / c.clientWidth : 1, c.clientHeight > 0 ? c.height / c.clientHeight : 1];
  };

  // Alerts: an HTML dialog over the canvas; the frame loop keeps running under it. The answer goes to
  // the C++ side, which hands it to the game at the next frame.
  z.showAlert = function (id, title, message, buttons) {
    const box = document.createElement('div');
    box.className = 'zozi-dialog';
    box.setAttribute('role', 'alertdialog');
    const card = document.createElement('div');
    card.className = 'zozi-dialog-card';
    const h = document.createElement('h2');
    h.textContent = title;
    const p = document.createElement('p');
    p.textContent = message;
    const row = document.createElement('div');
    row.className = 'zozi-dialog-buttons';
    buttons.forEach(function (label, index) {
      const b = document.createElement('button');
      b.textContent = label;
      b.addEventListener('click', function () {
        box.remove();
        Module._zozi_web_alert_answer(id, index);
      });
      row.appendChild(b);
    });
    card.appendChild(h);
    card.appendChild(p);
    card.appendChild(row);
    box.appendChild(card);
    document.body.appendChild(box);
  };

  // Text fields: one <input> per field of the native overlay, over the canvas (WebOverlay.cpp). The
  // C++ side places it every frame; typing, focus and blur go back to it.
  z.fields = new Map();
  function fieldFont(face, size) {
    if (face === 'Arial') return size + 'px "Liberation Sans", Arial, Helvetica, sans-serif';
    if (face === 'Verdana Bold') return 'bold ' + size + 'px "DejaVu Sans", Verdana, sans-serif';
    return size + 'px "' + face.replace(/"/g, '') + '", sans-serif';
  }
  function makeField(id) {
    const input = document.createElement('input');
    input.type = 'text';
    input.className = 'zozi-field';
    input.autocomplete = 'off';
    input.autocapitalize = 'off';
    input.spellcheck = false;
    input.setAttribute('autocorrect', 'off');
    input.setAttribute('enterkeyhint', 'done');
    const field = {input: input, from: 32, to: 126, justSelected: false};
    input.addEventListener('input', function () {
      // Only the codes the field takes: others are dropped where they were typed or pasted.
      let kept = '';
      for (const ch of input.value) {
        const code = ch.codePointAt(0);
        if (code >= field.from && code <= field.to && code < 128) kept += ch;
      }
      if (kept !== input.value) {
        const caret = Math.max(0, (input.selectionStart || 0) - (input.value.length - kept.length));
        input.value = kept;
        input.setSelectionRange(caret, caret);
      }
      const p = z.newText(kept);
      Module._zozi_web_field_input(id, p);
      _free(p);
    });
    input.addEventListener('focus', function () { Module._zozi_web_field_focus(id, 1); });
    // The press that focused the field ends after the game selected its text; WebKit lets that
    // press's mouseup put the caret where the finger was, dropping the selection. Typing replaces
    // what is selected.
    input.addEventListener('mouseup', function (e) {
      if (field.justSelected) e.preventDefault();
      field.justSelected = false;
    });
    input.addEventListener('blur', function () { Module._zozi_web_field_focus(id, 0); });
    input.addEventListener('keydown', function (e) {
      field.justSelected = false;
      if (e.key === 'Enter' || e.key === 'Escape') input.blur();
    });
    document.body.appendChild(input);
    z.fields.set(id, field);
    return field;
  }
  z.syncField = function (id, shown, m, width, height, lineHeight, face, size, rgb, alpha, from, to) {
    const field = z.fields.get(id) || makeField(id);
    const s = field.input.style;
    field.from = from;
    field.to = to;
    if (!shown) {
      if (s.display !== 'none') s.display = 'none';
      return;
    }
    const transform = 'matrix(' + m.join(',') + ')';
    if (s.transform !== transform) s.transform = transform;
    s.display = 'block';
    s.left = '0px';
    s.top = '0px';
    s.width = width + 'px';
    s.height = height + 'px';
    s.font = fieldFont(face, size);
    s.lineHeight = lineHeight + 'px';
    s.paddingTop = '2px';
    s.paddingBottom = Math.max(0, height - 2 - lineHeight) + 'px';
    s.color = '#' + (rgb & 0xFFFFFF).toString(16).padStart(6, '0');
    s.opacity = String(alpha);
  };
  z.setFieldText = function (id, text) {
    const field = z.fields.get(id);
    if (field && field.input.value !== text) field.input.value = text;
  };
  z.selectField = function (id, from, to) {
    const field = z.fields.get(id);
    if (!field || document.activeElement !== field.input) return;
    field.input.setSelectionRange(from, to);
    field.justSelected = true;
  };
  z.focusField = function (id, on) {
    const field = z.fields.get(id);
    if (!field) return;
    if (on && document.activeElement !== field.input) field.input.focus();
    if (!on && document.activeElement === field.input) field.input.blur();
  };
  // Whether the page's keyboard focus is in one of the fields: keys are then the <input>'s own.
  z.typing = function () {
    const a = document.activeElement;
    return !!a && a.tagName === 'INPUT';
  };

  // Keep the screen on while a match runs (the game allows it with Device::setKeepAwake); the browser
  // drops the lock whenever the page is hidden, and it is asked for again when the page comes back.
  z.keepAwake = false;
  z.matchRunning = false;  // the game shows a match (from its first frame to the return to the menu)
  z.wakeLock = null;
  z.wakeLockAsked = false;  // a request is under way
  z.applyKeepAwake = function () {
    if (!('wakeLock' in navigator)) return;
    const wanted = z.keepAwake && z.matchRunning && document.visibilityState === 'visible';
    if (wanted && !z.wakeLock && !z.wakeLockAsked) {
      z.wakeLockAsked = true;
      Promise.resolve().then(function () { return navigator.wakeLock.request('screen'); }).then(function (lock) {
        z.wakeLockAsked = false;
        z.wakeLock = lock;
        lock.addEventListener('release', function () { if (z.wakeLock === lock) z.wakeLock = null; });
        if (!z.matchRunning) z.applyKeepAwake();
      }).catch(function () { z.wakeLockAsked = false; });
    } else if (!wanted && z.wakeLock) {
      const lock = z.wakeLock;
      z.wakeLock = null;
      lock.release().catch(function () {});
    }
  };
  document.addEventListener('visibilitychange', z.applyKeepAwake);

  // The first tap that starts a match is the moment to ask for the whole screen, held sideways: the
  // browser takes it within a few seconds of a tap. A browser that refuses either is left as it is.
  z.fullScreenAsked = false;
  z.askFullScreen = function () {
    if (z.fullScreenAsked) return;
    z.fullScreenAsked = true;
    const root = document.documentElement;
    const request = root.requestFullscreen || root.webkitRequestFullscreen;
    const lockSideways = function () {
      const o = screen.orientation;
      if (o && o.lock) return Promise.resolve().then(function () { return o.lock('landscape'); }).catch(function () {});
    };
    if (document.fullscreenElement || document.webkitFullscreenElement || !request) return lockSideways();
    Promise.resolve().then(function () { return request.call(root, {navigationUI: 'hide'}); })
        .then(lockSideways).catch(function () {});
  };

  // Held upright (the turn card's own query), a single-player match pauses as Esc pauses it; one that
  // cannot pause goes on, and the card says so.
  z.upright = window.matchMedia('(orientation: portrait) and (max-width: 900px)');
  z.interrupt = function () {
    if (Module._zozi_web_interrupt) Module._zozi_web_interrupt();
  };
  z.upright.addEventListener('change', function (e) { if (e.matches) z.interrupt(); });
  z.turnNote = '';
  function showTurnNote(s) {
    let note = '';
    if (s.screen === 'match' && s.paused) note = 'The match is paused: turn back and tap the card to go on.';
    else if (s.screen === 'match' && s.alive) note = 'This match cannot pause: your snake keeps its heading.';
    if (note === z.turnNote) return;
    z.turnNote = note;
    const el = document.getElementById('turn-note');
    if (el) el.textContent = note;
  }

  // What the page does as the game moves between its screens.
  z.followGame = function (s) {
    const running = s.screen === 'match';
    if (running !== z.matchRunning) {
      z.matchRunning = running;
      if (running) z.askFullScreen();
      z.applyKeepAwake();
    }
    if (z.upright.matches) {
      if (running && !s.paused) z.interrupt();
      showTurnNote(s);
    }
  };

  // A page that is being left says so once, so the game can flush what it has pending.
  window.addEventListener('pagehide', function () {
    if (Module._zozi_web_page_hide) Module._zozi_web_page_hide();
  });
  window.addEventListener('pageshow', function (e) {
    if (e.persisted && document.visibilityState === 'visible' && Module._zozi_web_page_show) Module._zozi_web_page_show();
  });
  z.canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  z.canvas.addEventListener('webglcontextcreationerror', function (e) {
    console.warn('WebGL: ' + (e.statusMessage || 'no context'));
  });

  // What the game shows after its last frame (app/GameState.h), for tests to wait on: read-only, a new
  // frozen object each frame. Null until the first frame.
  z.state = null;
  z.publishState = function (text, frame, alerts, drawing) {
    const s = JSON.parse(text);
    s.frame = frame;
    s.alerts = alerts;
    s.drawing = drawing;
    z.state = Object.freeze(s);
    z.followGame(s);
  };

  z.frames = 0;  // display frames handed to the browser so far
  z.frameDone = function () {
    ++z.frames;
    if (z.firstFrameMs !== null) return;
    z.firstFrameMs = performance.now();
    document.documentElement.dataset.firstFrame = String(Math.round(z.firstFrameMs));
    console.log('first frame at ' + z.firstFrameMs.toFixed(0) + ' ms after navigation');
  };
  return z;
})();
