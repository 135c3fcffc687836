export function invoke(cmd, args, options) {
  return window.__WEFT_INVOKE__(cmd, args, options);
}
