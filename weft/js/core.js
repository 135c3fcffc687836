// Weft's page module: `invoke` calls a native command through the command bridge that Weft puts
// on every page's global object. It returns a promise that resolves with the command's reply or
// rejects with its error text. `args` is an object (sent as JSON; omitted means {}) or raw bytes
// (an ArrayBuffer or typed array, which the command receives as bytes); `options.headers` are
// passed along with the call.
export function invoke(cmd, args, options) {
  return window.__WEFT_INVOKE__(cmd, args, options);
}
