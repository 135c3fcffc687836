// The page side of the command bridge on WebKitGTK, injected before every other page script.
(() => {
  if (window.__WEFT_IPC__) return;
  const base = "ipc://localhost/";
  const post = window.fetch.bind(window);
  // Weft's web-process extension gives every frame a channel to the window; taken here, before
  // any page script runs. Without it (no extension loaded) calls go to the transport's address.
  const channel = typeof window.__weftChannel__ === "function" ? window.__weftChannel__ : null;
  delete window.__weftChannel__;
  const callbacks = new Map();
  // Handler ids differ from document to document, so a listener left by an earlier page is
  // never mistaken for one of this page.
  let nextCallback = (crypto.getRandomValues(new Uint32Array(1))[0] >>> 2) + 1;

  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  const asBytes = (value) => value instanceof ArrayBuffer
    ? new Uint8Array(value) : new Uint8Array(value.buffer, value.byteOffset, value.byteLength);

  const encoder = new TextEncoder();

  // Sends one call to `address` (the percent-encoded name, perhaps with a query) and gives the
  // answer's JSON value, or throws the error's text.
  async function send(address, headers, body) {
    headers.set("Weft-Body-Length", String(body.byteLength));
    if (channel) {
      const fields = [];
      headers.forEach((value, name) => { fields.push(name, value); });
      const [ok, text] = await new Promise((settle) => {
        if (!channel(address, fields, body, (ok, text) => settle([ok, text])))
          settle([false, "the call could not be sent"]);
      });
      if (ok) return JSON.parse(text);
      throw text;
    }
    const response = await post(base + address, {
      method: "POST",
      body,
      headers,
    });
    if (response.ok) return response.json();
    throw await response.text();
  }

  // The body is always bytes with their length stated: the native side reads no other body.
  async function invoke(cmd, args = {}, options) {
    const bytes = isBytes(args);
    const headers = new Headers(options && options.headers ? options.headers : undefined);
    const names = [...headers.keys()];
    if (names.length) headers.set("Weft-Headers", names.join(","));
    headers.set("Content-Type", bytes ? "application/octet-stream" : "application/json");
    const body = bytes ? asBytes(args)
      : encoder.encode(JSON.stringify(args === undefined ? {} : args));
    return send(encodeURIComponent(String(cmd)), headers, body);
  }

  // Whether a call of `cmd` from this page would be carried out: true or false, never throws.
  // The question is asked in the address alone.
  async function permits(cmd) {
    const address = encodeURIComponent("weft:permits") + "?cmd=" + encodeURIComponent(String(cmd));
    try {
      return (await send(address, new Headers(), new Uint8Array(0))) === true;
    } catch (e) {
      return false;
    }
  }

  function transformCallback(callback, once = false) {
    const id = nextCallback++;
    callbacks.set(id, (message) => {
      if (once) callbacks.delete(id);
      return callback && callback(message);
    });
    return id;
  }

  function unregisterCallback(id) { callbacks.delete(id); }

  function deliver(id, message) {
    const callback = callbacks.get(id);
    if (callback) callback(message);
  }

  const ipc = Object.freeze({ invoke, transformCallback, unregisterCallback, deliver, permits });
  Object.defineProperty(window, "__WEFT_IPC__", { value: ipc });
  Object.defineProperty(window, "__WEFT_INVOKE__", { value: invoke });
})();
