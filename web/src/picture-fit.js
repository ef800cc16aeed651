// The PC's screen at the largest size that fits the window with the run's
// controls (the key buttons, the status line) in view below it, and sharp:
// the engine's picture (640x400 or 720x400) at a whole number of the
// display's pixels to each of its pixels, and the native edition's text page
// in cells of whole pixels. Both are placed on whole pixels, centred in the
// window when wider than the page's column. Looked at again when the window,
// the full screen or the page around the screen changes.

const kMarginPx = 8;
const kColumns = 80;
const kRows = 25;
// The text page's rows as tall as its font's line, 1.25 of its size.
const kLineOfFont = 1.25;

// The largest whole number of device pixels per picture pixel with which a
// picture of width x height fits room (in CSS pixels), 1 at the least:
// 720x400 in 1904x780 at a ratio of 1 is 1.
export function wholeScale({ width, height }, room, pixelRatio = 1) {
  const scale = Math.floor(
    Math.min((room.width * pixelRatio) / width, (room.height * pixelRatio) / height),
  );
  return Math.max(1, scale);
}

// The largest cell, a whole number of device pixels wide and tall, for 80x25
// cells of a font whose advance is `advance` of its size: { width, height }
// in device pixels.
export function wholeCell(advance, room, pixelRatio = 1) {
  const widest = Math.floor((room.width * pixelRatio) / kColumns);
  for (let width = widest; width > 4; --width) {
    const height = Math.round((width / advance) * kLineOfFont);
    if (height * kRows <= room.height * pixelRatio) return { width, height };
  }
  return { width: 4, height: Math.round((4 / advance) * kLineOfFont) };
}

// The advance of the text page's font at `size` CSS pixels, in CSS pixels.
// It is not quite in proportion to the size: the browser's font at 11.6 px
// advances 6.99 px where 0.602 of the size would be 7.
function fontAdvance(element, size) {
  const probe = document.createElement("span");
  probe.textContent = "M".repeat(kColumns);
  probe.style.cssText = `position:absolute;visibility:hidden;font-size:${size}px;white-space:pre;letter-spacing:0`;
  probe.style.fontFamily = getComputedStyle(element).fontFamily;
  document.body.append(probe);
  const advance = probe.getBoundingClientRect().width / kColumns;
  probe.remove();
  return advance;
}

const visible = (element) => element && element.isConnected && element.getClientRects().length > 0;

export class PictureFit {
  // canvas: the engine's picture; run: the element whose full screen it is;
  // last: the last element that must stay in view below the screen.
  constructor({ canvas, run, last }) {
    this.canvas = canvas;
    this.run = run;
    this.last = last;
    this.advance = null;
    this.pending = false;
    const later = () => this.later();
    window.addEventListener("resize", later);
    document.addEventListener("fullscreenchange", later);
    new ResizeObserver(later).observe(document.body);
    // The picture's size, as the engine's first frame sets it.
    new MutationObserver(later).observe(canvas, {
      attributes: true,
      attributeFilter: ["width", "height", "class"],
    });
  }

  later() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.update();
    });
  }

  // The room for `screen`: the window's width, and its height below the
  // screen's top less what must be in view under it.
  room(screen) {
    const box = screen.getBoundingClientRect();
    const under = Math.max(0, this.last.getBoundingClientRect().bottom - box.bottom);
    const top = box.top + (document.fullscreenElement ? 0 : window.scrollY);
    return {
      width: document.documentElement.clientWidth - 2 * kMarginPx,
      height: window.innerHeight - top - under - kMarginPx,
    };
  }

  update() {
    if (visible(this.canvas) && this.canvas.width > 0) this.fitPicture(this.canvas);
    const text = this.run.querySelector(".text-screen");
    if (visible(text)) this.fitText(text);
  }

  fitPicture(canvas) {
    const ratio = window.devicePixelRatio || 1;
    const picture = { width: canvas.width, height: canvas.height };
    const scale = wholeScale(picture, this.room(canvas), ratio);
    canvas.style.width = `${(picture.width * scale) / ratio}px`;
    canvas.style.height = `${(picture.height * scale) / ratio}px`;
    canvas.dataset.scale = String(scale);
    this.place(canvas);
  }

  fitText(text) {
    this.advance ??= fontAdvance(text, 100) / 100;
    const ratio = window.devicePixelRatio || 1;
    const room = this.room(text);
    const style = getComputedStyle(text);
    const padding = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
    const cell = wholeCell(
      this.advance,
      { width: room.width - padding, height: room.height - padding },
      ratio,
    );
    const size = cell.width / this.advance / ratio;
    text.style.fontSize = `${size}px`;
    // What the font falls short of (or over) the cell at this size, between
    // each two characters, so that every cell starts on a whole pixel.
    text.style.letterSpacing = `${cell.width / ratio - fontAdvance(text, size)}px`;
    text.style.setProperty("--row-height", `${cell.height / ratio}px`);
    text.dataset.cell = `${cell.width}x${cell.height}`;
    this.place(text);
  }

  // Puts `element` on whole device pixels, centred in the window.
  place(element) {
    const ratio = window.devicePixelRatio || 1;
    element.style.marginLeft = "0px";
    element.style.marginTop = "";
    const parent = element.parentElement.getBoundingClientRect();
    const box = element.getBoundingClientRect();
    const left = Math.max(
      kMarginPx,
      Math.floor((document.documentElement.clientWidth - box.width) / 2),
    );
    element.style.marginLeft = `${left - parent.left}px`;
    const top = box.top * ratio;
    const marginTop = parseFloat(getComputedStyle(element).marginTop) || 0;
    element.style.marginTop = `${marginTop + (Math.ceil(top) - top) / ratio}px`;
  }
}
