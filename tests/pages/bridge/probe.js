// Calls the command bridge from whatever page loads it and reports every outcome to the test's
// loopback site. The page's address fragment names the scenario and, for pages that are not on
// the site itself, where to report: #scenario=local&report=http://127.0.0.1:PORT/report.
// Scenarios "host" and "links" make no call of their own: "host" holds the frame named by
// "frame", "links" offers its links to the test's clicks.
(() => {
  const params = new URLSearchParams(location.hash.slice(1));
  const scenario = params.get("scenario") || "remote";
  const reportUrl = params.get("report") || "/report";

  function report(data) {
    return fetch(reportUrl, {
      method: "POST",
      mode: "no-cors",
      headers: { "content-type": "text/plain" },
      body: JSON.stringify({ scenario, page: location.href, origin: self.origin, ...data }),
    });
  }

  async function call(cmd, args) {
    try {
      return { ok: true, value: await window.__WEFT_INVOKE__(cmd, args) };
    } catch (e) {
      return { ok: false, error: typeof e === "string" ? e : "thrown: " + String(e) };
    }
  }

  const shared = [
    ["version", "plugin:app|version", {}],
    ["toggle", "plugin:window|internal_toggle_maximize", {}],
    ["greet", "greet", { name: "Ada" }],
    ["open_https", "plugin:opener|open_url", { url: "https://tevlora.example/orders?id=7" }],
    ["open_mailto", "plugin:opener|open_url", { url: "mailto:shop@tevlora.example" }],
    ["set_title", "plugin:window|set_title", { value: "changed by a page" }],
    ["dialog_message", "plugin:dialog|message", { message: "hello" }],
    ["dialog_confirm", "plugin:dialog|confirm", { message: "sure?" }],
    ["menu_new", "plugin:menu|new", { kind: "menu" }],
    ["tray_new", "plugin:tray|new", { id: "probe" }],
  ];
  const localOnly = [
    ["greet_number", "greet", { name: 7 }],
    ["greet_boolean", "greet", { name: true }],
    ["greet_null", "greet", { name: null }],
    ["greet_missing", "greet", {}],
    ["greet_bytes", "greet", new Uint8Array([65, 100, 97])],
    ["greet_markup", "greet", { name: " <b>Ada</b> " }],
    ["unknown", "nosuch", {}],
    ["open_file", "plugin:opener|open_url", { url: "file:///etc/passwd" }],
    ["dialog_ask", "plugin:dialog|ask", { message: "sure?" }],
    ["dialog_open", "plugin:dialog|open", {}],
    ["dialog_save", "plugin:dialog|save", {}],
    ["title", "plugin:window|title", {}],
    ["path_join", "plugin:path|join", { paths: ["/srv", "orders", "..", "invoices"] }],
  ];

  async function calls() {
    const list = scenario === "local"
      ? [["maximized_before", "plugin:window|is_maximized", {}], ...shared, ...localOnly]
      : shared;
    const results = {};
    for (const [label, cmd, args] of list) results[label] = await call(cmd, args);
    if (scenario === "remote") {
      // Neither scheme of the program hands its data to a remote page.
      results.private_origin_read = await fetch("weft://localhost/index.html")
        .then((r) => r.text())
        .then((text) => ({ ok: true, value: text }), () => ({ ok: false, error: "blocked" }));
      results.bridge_get = await fetch("ipc://localhost/index.html")
        .then(async (r) => ({ ok: r.ok, status: r.status, value: await r.text() }))
        .catch(() => ({ ok: false, error: "blocked" }));
    }
    if (scenario === "local") {
      // A sample of the built-in services on this platform.
      for (const [label, cmd] of [
        ["current_monitor", "plugin:window|current_monitor"],
        ["available_monitors", "plugin:window|available_monitors"],
        ["scale_factor", "plugin:window|scale_factor"],
        ["cursor_position", "plugin:window|cursor_position"],
        ["inner_position", "plugin:window|inner_position"],
        ["outer_position", "plugin:window|outer_position"],
        ["outer_size", "plugin:window|outer_size"],
        ["is_focused", "plugin:window|is_focused"],
        ["theme", "plugin:window|theme"],
        ["windows", "plugin:window|get_all_windows"],
        ["webview_size", "plugin:webview|webview_size"],
        ["app_identifier", "plugin:app|identifier"],
      ])
        results[label] = await call(cmd, {});
      // Arguments at the bridge's 16 MiB limit and one byte over it; bodies that the engine
      // cannot hand over safely, sent by hand.
      const limit = 16 * 1024 * 1024;
      const atLimit = await call("greet", { name: "x".repeat(limit - '{"name":""}'.length) });
      results.at_limit = atLimit.ok ? { ok: true, length: atLimit.value.length } : atLimit;
      results.over_limit = await call("greet", { name: "x".repeat(limit + 1 - '{"name":""}'.length) });
      const raw = async (body, extra = {}) => {
        try {
          const response = await fetch("ipc://localhost/greet", { method: "POST", body, ...extra });
          return { status: response.status, text: await response.text() };
        } catch (e) {
          return { thrown: e.name };
        }
      };
      const form = new FormData();
      form.append("file", new Blob([new Uint8Array(1024)]), "orders.csv");
      results.raw_blob = await raw(new Blob(['{"name":"Ada"}']));
      results.raw_form_data_file = await raw(form);
      results.raw_text = await raw('{"name":"Ada"}');
      results.raw_forged_length = await raw(new Blob(['{"name":"Ada"}']),
        { headers: { "Weft-Body-Length": "x" } });
      // A 2 x 1 PNG: one opaque red pixel, one half-transparent blue one.
      const png = Uint8Array.from(atob("iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8AAQg0AD3oDfnfpf5cAAAAASUVORK5CYII="), (c) => c.charCodeAt(0));
      const image = await call("plugin:image|from_bytes", png);
      results.image_size = await call("plugin:image|size", { rid: image.value });
      results.image_rgba = await call("plugin:image|rgba", { rid: image.value });
      results.image_close = await call("plugin:resources|close", { rid: image.value });
      // An event sent by the page comes back to its own listener.
      const ipc = window.__WEFT_IPC__;
      const delivered = new Promise((resolve) => {
        const handler = ipc.transformCallback(resolve);
        call("plugin:event|listen", { event: "probe-event", handler }).then(() =>
          call("plugin:event|emit", { event: "probe-event", payload: { order: 7 } }));
      });
      const late = new Promise((resolve) => setTimeout(() => resolve("no event within 5 s"), 5000));
      const message = await Promise.race([delivered, late]);
      results.event = typeof message === "string" ? message : message.payload;
      // Round trips of a small call, one after another.
      const rounds = 200;
      const started = performance.now();
      for (let i = 0; i < rounds; i++) await window.__WEFT_INVOKE__("plugin:app|version");
      results.round_trip_ms = (performance.now() - started) / rounds;
      // The toggle reaches the window manager asynchronously.
      for (let i = 0; i < 30; i++) {
        results.maximized_after = await call("plugin:window|is_maximized", {});
        if (results.maximized_after.value !== results.maximized_before.value) break;
        await new Promise((done) => setTimeout(done, 100));
      }
    }
    await report({ event: "calls", results });
  }

  function centre(id) {
    const box = document.getElementById(id).getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };
  }

  // Asks twice; the test answers with Escape, then with Return, as a user would.
  async function confirms() {
    for (const round of [1, 2]) {
      await report({ event: "confirm-asking", round });
      const answer = window.confirm("Delete order 7?");
      await report({ event: "confirm", round, type: typeof answer, value: answer === true });
    }
  }

  window.addEventListener("load", async () => {
    if (params.get("frame")) {
      const frame = document.createElement("iframe");
      frame.src = params.get("frame");
      document.body.appendChild(frame);
    }
    const prevented = document.getElementById("prevented");
    if (prevented) prevented.addEventListener("click", (event) => event.preventDefault());
    if (scenario !== "host" && scenario !== "links") await calls();
    if (params.get("confirm")) await confirms();
    const links = {};
    for (const link of document.querySelectorAll("a[id]")) links[link.id] = centre(link.id);
    if (Object.keys(links).length) await report({ event: "links", links });
  });
})();
