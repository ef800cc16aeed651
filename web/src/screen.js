// The engine's picture on the page's canvas. Frames come as RGB rows, only
// when the emulated screen changes.

export class Screen {
  constructor(canvas) {
    this.canvas = canvas;
    this.context = canvas.getContext("2d");
    this.image = null;
    this.frames = 0;
    this.firstFrameAt = null;
    this.onFrame = () => {};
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
      this.context.putImageData(this.image, 0, 0);
      this.frames += 1;
      this.firstFrameAt ??= performance.now();
      this.onFrame(this.image);
    });
  }

  resize(width, height) {
    this.canvas.width = width;
    this.canvas.height = height;
    this.image = this.context.createImageData(width, height);
  }
}
