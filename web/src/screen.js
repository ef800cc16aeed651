// The engine's picture on the page's canvas. Frames come as RGB rows, only
// when the emulated screen changes. Nothing is drawn before the first blank
// screen (lit, if at all, only in the first cell, where the cursor is after
// `cls`): what the engine shows of its own before DOS runs the page's batch
// file, its banner, is not shown (quiet-start.js).

const kCellHeight = 16;

// Whether `pixels` (RGBA, `width` wide) are black outside the top left
// cell, `cellWidth` wide.
function blankButTheCursor(pixels, width, cellWidth) {
  for (let at = 0, x = 0, y = 0; at < pixels.length; at += 4) {
    if (
      (pixels[at] | pixels[at + 1] | pixels[at + 2]) !== 0 &&
      (x >= cellWidth || y >= kCellHeight)
    )
      return false;
    if (++x === width) {
      x = 0;
      y += 1;
    }
  }
  return true;
}

export class Screen {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext("2d");
    this.image = null;
    this.frames = 0;
    this.firstFrameAt = null;
    this.shown = false;
    this.onFrame = () => {};
    this.onResize = () => {};
  }

  // ci: the engine's command interface. Its first frame size may have come
  // before this attach, when the engine starts quickly: it is asked then.
  attach(events, ci) {
    events.onFrameSize((width, height) => this.resize(width, height));
    events.onFrame((rgb, rgba) => {
      if (!this.image && ci.width() > 0) this.resize(ci.width(), ci.height());
      if (!this.image) return;
      const pixels = this.image.data;
      if (rgba) {
        pixels.set(rgba.subarray(0, pixels.length));
      } else if (rgb) {
        for (let from = 0, to = 0; to < pixels.length; from += 3, to += 4) {
          pixels[to] = rgb[from];
          pixels[to + 1] = rgb[from + 1];
          pixels[to + 2] = rgb[from + 2];
          pixels[to + 3] = 255;
        }
      }
      this.shown ||= blankButTheCursor(pixels, this.image.width, this.image.width / 80);
      if (this.shown) this.context.putImageData(this.image, 0, 0);
      this.frames += 1;
      this.firstFrameAt ??= performance.now();
      this.onFrame(this.image);
    });
  }

  resize(width, height) {
    this.canvas.width = width;
    this.canvas.height = height;
    this.image = this.context.createImageData(width, height);
    this.onResize(width, height);
  }
}
