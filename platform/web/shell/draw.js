// Canvas 2D for draw::Canvas and draw::SvgClip (WebCanvas.cpp, WebSvgClip.cpp), put in front of the
// generated module after runtime.js. A draw::Canvas is a detached <canvas> of the bitmap's size: its
// pixels go in when it opens and come back when it finishes. Pictures are <img> elements of SVG text,
// decoded by the browser before the game draws them.
Module.zozi.draw = (function () {
  const d = {};
  const surfaces = [null];  // handle -> {canvas, ctx, w, h}; 0 is no surface
  const freeHandles = [];
  const pictures = [null];  // handle -> {img, warned}
  let measuring = null;

  function rgba(rgb, alpha) {
    return 'rgba(' + ((rgb >>> 16) & 255) + ',' + ((rgb >>> 8) & 255) + ',' + (rgb & 255) + ',' +
           Math.max(0, Math.min(1, alpha)) + ')';
  }

  // The game's face names and the browser's font stacks: "Arial" is Liberation Sans where it is
  // installed (as on the desktop), else the system's Arial or Helvetica; "Verdana Bold" likewise.
  function font(face, size) {
    const px = size + 'px ';
    if (face === 'Arial') return px + '"Liberation Sans", Arial, Helvetica, sans-serif';
    if (face === 'Verdana Bold') return 'bold ' + px + '"DejaVu Sans", Verdana, "Bitstream Vera Sans", sans-serif';
    return px + '"' + face.replace(/"/g, '') + '", sans-serif';
  }

  function surface(h) { return surfaces[h]; }

  // ARGB words (0xAARRGGBB, straight alpha) <-> canvas RGBA bytes, through 32-bit views.
  function toImageData(ctx, ptr, w, h) {
    const img = ctx.createImageData(w, h);
    const src = new Uint32Array(HEAPU8.buffer, ptr, w * h);
    const dst = new Uint32Array(img.data.buffer);
    for (let i = 0; i < src.length; ++i) {
      const p = src[i];
      dst[i] = (p & 0xFF00FF00) | ((p >>> 16) & 0xFF) | ((p & 0xFF) << 16);
    }
    return img;
  }
  function fromImageData(img, ptr) {
    const src = new Uint32Array(img.data.buffer);
    const dst = new Uint32Array(HEAPU8.buffer, ptr, src.length);
    for (let i = 0; i < src.length; ++i) {
      const p = src[i];
      dst[i] = (p & 0xFF00FF00) | ((p >>> 16) & 0xFF) | ((p & 0xFF) << 16);
    }
  }

  function makeCanvas(w, h) {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    return c;
  }

  d.open = function (ptr, w, h, blank) {
    const cw = Math.max(1, w), ch = Math.max(1, h);
    const canvas = makeCanvas(cw, ch);
    const ctx = canvas.getContext('2d', {willReadFrequently: true});
    if (!blank && w > 0 && h > 0) ctx.putImageData(toImageData(ctx, ptr, w, h), 0, 0);
    ctx.imageSmoothingQuality = 'high';
    const s = {canvas: canvas, ctx: ctx, w: w, h: h, smoothing: true};
    const handle = freeHandles.length ? freeHandles.pop() : surfaces.length;
    surfaces[handle] = s;
    return handle;
  };

  // Hands the pixels back into the bitmap at `ptr` and forgets the surface.
  d.finish = function (h, ptr) {
    const s = surface(h);
    if (s.w > 0 && s.h > 0) fromImageData(s.ctx.getImageData(0, 0, s.w, s.h), ptr);
    surfaces[h] = null;
    freeHandles.push(h);
  };

  // The pixels as they are now into `ptr`, and back from `ptr` after the C++ side changed them (blur).
  d.read = function (h, ptr) {
    const s = surface(h);
    if (s.w > 0 && s.h > 0) fromImageData(s.ctx.getImageData(0, 0, s.w, s.h), ptr);
  };
  d.write = function (h, ptr) {
    const s = surface(h);
    if (s.w > 0 && s.h > 0) s.ctx.putImageData(toImageData(s.ctx, ptr, s.w, s.h), 0, 0);
  };

  d.setTransform = function (h, a, b, c, dd, e, f) { surface(h).ctx.setTransform(a, b, c, dd, e, f); };
  d.setSmoothing = function (h, on) {
    const s = surface(h);
    s.smoothing = !!on;
    s.ctx.imageSmoothingEnabled = s.smoothing;
  };

  d.clear = function (h, argb) {
    const s = surface(h), ctx = s.ctx;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, s.canvas.width, s.canvas.height);
    const a = ((argb >>> 24) & 255) / 255;
    if (a > 0) {
      ctx.fillStyle = rgba(argb & 0xFFFFFF, a);
      ctx.fillRect(0, 0, s.canvas.width, s.canvas.height);
    }
    ctx.restore();
  };

  // A paint: kind 0 solid (rgb, alpha); 1 linear (x0, y0, x1, y1); 2 radial (cx, cy, r); stops as
  // doubles (offset, rgb, alpha) at `stops`.
  d.paint = function (h, kind, rgb, alpha, p0, p1, p2, p3, stops, nStops) {
    const ctx = surface(h).ctx;
    if (kind === 0) return rgba(rgb, alpha);
    const g = kind === 1 ? ctx.createLinearGradient(p0, p1, p2, p3) : ctx.createRadialGradient(p0, p1, 0, p0, p1, p2);
    const s = new Float64Array(HEAPU8.buffer, stops, nStops * 3);
    for (let i = 0; i < nStops; ++i) g.addColorStop(Math.max(0, Math.min(1, s[i * 3])), rgba(s[i * 3 + 1], s[i * 3 + 2]));
    return g;
  };

  // Paths: `points` is x, y doubles. kind 0 polygon, 1 rectangle (x, y, w, h), 2 circle (cx, cy, r),
  // 3 rounded rectangle (x, y, w, h, radius).
  d.path = function (h, kind, points, n) {
    const ctx = surface(h).ctx;
    const p = new Float64Array(HEAPU8.buffer, points, kind === 0 ? n * 2 : n);
    ctx.beginPath();
    if (kind === 0) {
      if (n === 0) return;
      ctx.moveTo(p[0], p[1]);
      for (let i = 1; i < n; ++i) ctx.lineTo(p[i * 2], p[i * 2 + 1]);
      ctx.closePath();
    } else if (kind === 1) {
      ctx.rect(p[0], p[1], p[2], p[3]);
    } else if (kind === 2) {
      ctx.arc(p[0], p[1], Math.max(0, p[2]), 0, 2 * Math.PI);
    } else {
      const x = p[0], y = p[1], w = p[2], hh = p[3], r = p[4];
      ctx.arc(x + w - r, y + r, r, -Math.PI / 2, 0);
      ctx.arc(x + w - r, y + hh - r, r, 0, Math.PI / 2);
      ctx.arc(x + r, y + hh - r, r, Math.PI / 2, Math.PI);
      ctx.arc(x + r, y + r, r, Math.PI, 3 * Math.PI / 2);
      ctx.closePath();
    }
  };
  d.fill = function (h, style) {
    const ctx = surface(h).ctx;
    ctx.fillStyle = style;
    ctx.fill();
  };
  d.stroke = function (h, width, rgb, alpha, join, mitreLimit) {
    const ctx = surface(h).ctx;
    ctx.lineWidth = width;
    ctx.lineJoin = join === 0 ? 'miter' : join === 1 ? 'round' : 'bevel';
    ctx.miterLimit = mitreLimit;
    ctx.strokeStyle = rgba(rgb, alpha);
    ctx.stroke();
  };

  // Text. Metrics are the face's (ascent and descent of the font, not of the ink), so every line of a
  // face has the same height, as on the desktop.
  function measuringContext() {
    if (!measuring) measuring = makeCanvas(1, 1).getContext('2d');
    return measuring;
  }
  // The game's two faces have the vertical metrics of their fonts (ascender and descender per em of
  // Liberation Sans, which Arial shares, and of DejaVu Sans Bold), so lines sit where the desktop puts
  // them whichever font the browser picks; browsers round their own figures to whole pixels.
  const knownFaces = {'Arial': [1854 / 2048, 434 / 2048], 'Verdana Bold': [1901 / 2048, 483 / 2048]};
  function faceMetrics(ctx, face, size) {
    const known = knownFaces[face];
    if (known) return [known[0] * size, known[1] * size];
    const m = ctx.measureText('Mg');
    const ascent = m.fontBoundingBoxAscent !== undefined ? m.fontBoundingBoxAscent : size * 0.9;
    const descent = m.fontBoundingBoxDescent !== undefined ? m.fontBoundingBoxDescent : size * 0.2;
    return [ascent, descent];
  }
  // out: width, ascent, descent (doubles).
  // No kerning: advances add up glyph by glyph, as the desktop's text does.
  function setFont(ctx, face, size) {
    ctx.font = font(face, size);
    if ('fontKerning' in ctx) ctx.fontKerning = 'none';
  }
  d.measure = function (face, size, text, out) {
    const ctx = measuringContext();
    setFont(ctx, face, size);
    const fm = faceMetrics(ctx, face, size);
    const o = new Float64Array(HEAPU8.buffer, out, 3);
    o[0] = text.length ? ctx.measureText(text).width : 0;
    o[1] = fm[0];
    o[2] = fm[1];
  };
  d.text = function (h, face, size, rgb, alpha, align, text, x, y) {
    const ctx = surface(h).ctx;
    setFont(ctx, face, size);
    const fm = faceMetrics(ctx, face, size);
    const adv = ctx.measureText(text).width;
    const x0 = align === 0 ? x : align === 1 ? x - adv / 2 : x - adv;
    ctx.textAlign = 'left';
    ctx.textBaseline = 'alphabetic';
    ctx.fillStyle = rgba(rgb, alpha);
    ctx.fillText(text, x0, y + fm[0]);
  };

  // A bitmap drawn through (a, b, c, d, e, f) after the canvas transform.
  d.bitmap = function (h, ptr, w, hh, a, b, c, dd, e, f, alpha, smoothing) {
    const s = surface(h), ctx = s.ctx;
    const tmp = makeCanvas(w, hh);
    // A canvas kept in memory, as the target is: drawing a GPU canvas into it would read the GPU back.
    const tctx = tmp.getContext('2d', {willReadFrequently: true});
    tctx.putImageData(toImageData(tctx, ptr, w, hh), 0, 0);
    ctx.save();
    ctx.transform(a, b, c, dd, e, f);
    ctx.globalAlpha = Math.max(0, Math.min(1, alpha));
    ctx.imageSmoothingEnabled = !!smoothing;
    ctx.drawImage(tmp, 0, 0);
    ctx.restore();
  };

  // Pictures. open: the SVG text's document rectangle into out (x, y, w, h); 0 when the text is no
  // usable SVG document. The page has decoded the shipped pictures already; other text is decoded now
  // and draws once the browser has it.
  function length(value) {
    if (value === null) return null;
    const m = /^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*(px|pt|pc|mm|cm|in)?\s*$/.exec(value);
    if (!m) return null;  // percentages, em and the like: the viewBox decides
    const units = {px: 1, pt: 96 / 72, pc: 16, mm: 96 / 25.4, cm: 96 / 2.54, in: 96};
    return parseFloat(m[1]) * (m[2] ? units[m[2]] : 1);
  }
  d.openPicture = function (text, out) {
    let root;
    try {
      const doc = new DOMParser().parseFromString(text, 'image/svg+xml');
      root = doc.documentElement;
      if (!root || root.localName !== 'svg' || doc.getElementsByTagName('parsererror').length) return 0;
    } catch (e) {
      return 0;
    }
    let vb = null;
    const vbText = root.getAttribute('viewBox');
    if (vbText) {
      const v = vbText.trim().split(/[\s,]+/).map(parseFloat);
      if (v.length === 4 && v.every(isFinite) && v[2] > 0 && v[3] > 0) vb = v;
    }
    let w = length(root.getAttribute('width')), h = length(root.getAttribute('height'));
    if (!(w > 0 && h > 0)) {
      if (!vb) return 0;
      w = vb[2];
      h = vb[3];
    }
    const o = new Float64Array(HEAPU8.buffer, out, 4);
    o[0] = vb ? vb[0] * w / vb[2] : 0;
    o[1] = vb ? vb[1] * h / vb[3] : 0;
    o[2] = w;
    o[3] = h;
    let img = Module.zozi.pictures.get(text);
    if (!img) {
      Module.zozi.decodePicture(text);
      img = Module.zozi.pictures.get(text);
    }
    pictures.push({img: img, warned: false});
    return pictures.length - 1;
  };
  d.closePicture = function (p) { pictures[p] = null; };
  // The picture with its document rectangle (x, y, w, h) through (a..f) after the canvas transform.
  d.picture = function (h, p, a, b, c, dd, e, f, x, y, w, hh, smoothing) {
    const pic = pictures[p], ctx = surface(h).ctx;
    if (!pic.img.complete) {
      if (!pic.warned) console.warn('a picture was drawn before the browser had decoded it');
      pic.warned = true;
      return;
    }
    ctx.save();
    ctx.transform(a, b, c, dd, e, f);
    ctx.imageSmoothingEnabled = !!smoothing;
    try {
      ctx.drawImage(pic.img, x, y, w, hh);
    } catch (err) {
      if (!pic.warned) console.warn('a picture the browser could not decode: ' + err);
      pic.warned = true;
    }
    ctx.restore();
  };
  return d;
})();
