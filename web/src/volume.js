// The player's volume and mute, for both speakers (the engine's and the
// page's own): each AudioContext's sound goes to its output through one gain
// of the page's, which every change sets at once. The setting is kept in the
// browser for the next visit. With `meter` (the tests' &record), what
// reaches the output is watched too: `peak` is the largest step of its wave
// (from one sample to the next: a level alone is silence) since the last
// resetPeak().

const kStoreKey = "vballs-volume";
const kMeterEveryMs = 10;

function stored() {
  try {
    const { level, muted } = JSON.parse(localStorage.getItem(kStoreKey) ?? "{}");
    return {
      level: Number.isFinite(level) ? Math.min(Math.max(level, 0), 100) : 100,
      muted: muted === true,
    };
  } catch {
    return { level: 100, muted: false };
  }
}

class Volume {
  constructor() {
    Object.assign(this, stored());
    this.outputs = new WeakMap(); // context -> its gain
    this.live = new Set();
    this.meter = false;
    this.peak = 0;
    this.since = 0;
  }

  // The gain a level of 0 to 100 plays at: by its square, as loudness is
  // heard, so that the lower half of the slider is not all near silence.
  get gain() {
    return this.muted ? 0 : (this.level / 100) ** 2;
  }

  set({ level = this.level, muted = this.muted }) {
    this.level = level;
    this.muted = muted;
    try {
      localStorage.setItem(kStoreKey, JSON.stringify({ level, muted }));
    } catch {
      // storage refused: the setting holds for this page only
    }
    for (const node of this.live) node.gain.value = this.gain;
  }

  // Where the sound of `context` goes: its gain, made once.
  output(context) {
    let node = this.outputs.get(context);
    if (node) return node;
    node = context.createGain();
    node.gain.value = this.gain;
    node.connect(context.destination);
    this.outputs.set(context, node);
    this.live.add(node);
    if (this.meter) this.watch(context, node);
    context.addEventListener("statechange", () => {
      if (context.state === "closed") this.live.delete(node);
    });
    return node;
  }

  watch(context, node) {
    const analyser = context.createAnalyser();
    analyser.fftSize = 2048; // 43 ms at 48 kHz: more than a look's interval
    node.connect(analyser);
    const samples = new Float32Array(analyser.fftSize);
    const windowMs = (analyser.fftSize / context.sampleRate) * 1000;
    const look = setInterval(() => {
      if (context.state === "closed") return clearInterval(look);
      // A look sees the window before it: one that began before the reset
      // would count what came before.
      if (performance.now() - windowMs < this.since) return;
      analyser.getFloatTimeDomainData(samples);
      for (let i = 1; i < samples.length; ++i)
        this.peak = Math.max(this.peak, Math.abs(samples[i] - samples[i - 1]));
    }, kMeterEveryMs);
  }

  resetPeak() {
    this.peak = 0;
    this.since = performance.now();
  }
}

export const volume = new Volume();

// The page's slider and mute button, kept in step with the setting.
export function wireVolumeControls(slider, muteButton) {
  const show = () => {
    slider.value = String(volume.level);
    muteButton.setAttribute("aria-pressed", String(volume.muted));
    muteButton.textContent = volume.muted ? "Sound off (unmute)" : "Mute";
  };
  slider.addEventListener("input", () => {
    volume.set({ level: Number(slider.value), muted: false });
    show();
  });
  muteButton.addEventListener("click", () => {
    volume.set({ muted: !volume.muted });
    show();
  });
  show();
}
