// What every trust page shares: a call of plugin:app|version through a bridge function and
// what came of it, the bridge function of a window, and a frame's next load event.
const trust = {
  async outcome(invoke) {
    if (typeof invoke !== "function") return { ok: false, error: "no bridge" };
    try {
      return { ok: true, value: await invoke("plugin:app|version", {}) };
    } catch (e) {
      return { ok: false, error: typeof e === "string" ? e : "thrown: " + String(e) };
    }
  },
  invokeOf: (win) => win.__WEFT_IPC__ && win.__WEFT_IPC__.invoke,
  loaded: (frame) => new Promise((done) => frame.addEventListener("load", done, { once: true })),
};
