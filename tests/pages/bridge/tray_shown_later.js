// Makes a tray icon that is hidden from the start and shown a moment later, when a tray has
// had time to embed what it was given, and reports each step to the test's loopback site. The
// address fragment names where to report: #report=http://127.0.0.1:PORT/report
(() => {
  const reportUrl = new URLSearchParams(location.hash.slice(1)).get("report");

  function report(data) {
    return fetch(reportUrl, {
      method: "POST",
      mode: "no-cors",
      headers: { "content-type": "text/plain" },
      body: JSON.stringify({ scenario: "tray-shown-later", ...data }),
    });
  }

  async function call(cmd, args) {
    try {
      return { ok: true, value: await window.__WEFT_INVOKE__(cmd, args) };
    } catch (e) {
      return { ok: false, error: typeof e === "string" ? e : "thrown: " + String(e) };
    }
  }

  async function run() {
    const icon = await call("plugin:image|new", {
      rgba: [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128],
      width: 2, height: 2,
    });
    const made = await call("plugin:tray|new", { id: "later", icon: icon.value, title: "later" });
    const hidden = made.ok
      ? await call("plugin:tray|set_visible", { rid: made.value.rid, visible: false })
      : made;
    await report({ event: "hidden", results: { made, hidden } });
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const shown = await call("plugin:tray|set_visible", { rid: made.value.rid, visible: true });
    await report({ event: "shown", results: { shown } });
  }

  window.addEventListener("load", run);
})();
