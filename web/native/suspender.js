// Asyncify's side in the page: an import that must wait (a wait for a key
// or a period, a command) returns a promise; the module's stack is then
// unwound into its suspend space and the module returns, and once the
// promise settles the stack is wound back and the import returns its value
// where the module left off. Nothing spins meanwhile: the page is idle.

const kNormal = 0;
const kUnwinding = 1;
const kRewinding = 2;

export class Suspender {
  constructor() {
    this.exports = null;
    this.state = kNormal;
    this.pending = null;
    this.value = undefined;
    this.onSuspend = () => {};
  }

  attach(exports) {
    this.exports = exports;
    this.data = exports.vballs_suspend_data();
    this.dataSize = exports.vballs_suspend_data_size();
  }

  // The import as the module calls it: `fn` may return a value at once or
  // a promise of it.
  suspending(fn) {
    return (...args) => {
      if (this.state === kRewinding) {
        this.exports.asyncify_stop_rewind();
        this.state = kNormal;
        return this.value;
      }
      const result = fn(...args);
      if (!(result instanceof Promise)) return result;
      this.pending = result;
      const header = new Uint32Array(this.exports.memory.buffer, this.data, 2);
      header[0] = this.data + 8;
      header[1] = this.data + this.dataSize;
      this.exports.asyncify_start_unwind(this.data);
      this.state = kUnwinding;
      return 0;
    };
  }

  // Calls the export `name` and carries it through its suspensions; settles
  // with what it returns, or with what an import threw.
  async call(name) {
    let result = this.exports[name]();
    while (this.state === kUnwinding) {
      this.exports.asyncify_stop_unwind();
      this.state = kNormal;
      this.onSuspend();
      this.value = await this.pending;
      this.pending = null;
      this.exports.asyncify_start_rewind(this.data);
      this.state = kRewinding;
      result = this.exports[name]();
    }
    return result;
  }
}
