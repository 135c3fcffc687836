// Makes tray icons, changes and removes them as the tray test drives it through the desktop,
// and reports every outcome and every tray event to the test's loopback site. The address
// fragment names where to report and the folder for the icon's images:
// #report=http://127.0.0.1:PORT/report&temp=/absolute/folder
(() => {
  const params = new URLSearchParams(location.hash.slice(1));
  const reportUrl = params.get("report");
  const ipc = window.__WEFT_IPC__;

  function report(data) {
    return fetch(reportUrl, {
      method: "POST",
      mode: "no-cors",
      headers: { "content-type": "text/plain" },
      body: JSON.stringify({ scenario: "tray", ...data }),
    });
  }

  async function call(cmd, args) {
    try {
      return { ok: true, value: await window.__WEFT_INVOKE__(cmd, args) };
    } catch (e) {
      return { ok: false, error: typeof e === "string" ? e : "thrown: " + String(e) };
    }
  }

  // Tray events in the order they came, and who waits for the next one.
  const events = [];
  let wake = () => {};
  async function listen(name) {
    const handler = ipc.transformCallback((message) => {
      events.push({ name, payload: message.payload });
      report({ event: "tray-event", name, payload: message.payload });
      wake();
    });
    return call("plugin:event|listen", { event: name, handler });
  }
  async function until(seen) {
    while (!seen()) await new Promise((resolve) => { wake = resolve; });
  }
  const count = (name) => events.filter((e) => e.name === name).length;

  // A large image as PNG bytes: 3700 x 3600 pixels, some 53 MB as RGBA.
  async function largePng() {
    const canvas = document.createElement("canvas");
    canvas.width = 3700;
    canvas.height = 3600;
    const context = canvas.getContext("2d");
    context.fillStyle = "#00ff00";
    context.fillRect(0, 0, canvas.width, canvas.height);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, "image/png"));
    return new Uint8Array(await blob.arrayBuffer());
  }

  async function run() {
    for (const name of ["weft:tray:click", "weft:tray:scroll", "weft:tray:menu"])
      await listen(name);

    const made = {};
    // 2 x 2: red, green, blue, half-transparent white.
    const icon = await call("plugin:image|new", {
      rgba: [255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128],
      width: 2, height: 2,
    });
    // A menu: an item, and a submenu with one item.
    const menuNode = async (kind, options) =>
      (await call("plugin:menu|new", { kind, options })).value.rid;
    const openOrders = await menuNode("normal", { id: "open-orders", text: "Open orders" });
    const archive = await menuNode("normal", { id: "archive", text: "Archive" });
    const more = await menuNode("submenu", { text: "More", items: [archive] });
    const menu = await menuNode("menu", { items: [openOrders, more] });
    made.orders = await call("plugin:tray|new", {
      id: "orders", icon: icon.value, menu, title: "Tevlora orders", tooltip: "3 new orders",
      showMenuOnLeftClick: false,
    });
    made.kept = await call("plugin:tray|new", { id: "kept", icon: icon.value, title: "kept" });
    made.get_by_id = await call("plugin:tray|get_by_id", { id: "orders" });
    made.get_unknown = await call("plugin:tray|get_by_id", { id: "nothing" });
    made.duplicate = await call("plugin:tray|new", { id: "orders" });
    made.remove_unknown = await call("plugin:tray|remove_by_id", { id: "nothing" });
    made.relative_temp = await call("plugin:tray|new", { id: "x", tempDirPath: "icons" });
    made.file_temp = await call("plugin:tray|new", { id: "x", tempDirPath: "/etc/hostname" });
    made.unknown_rid = await call("plugin:tray|set_title", { rid: 999999, title: "x" });
    await report({ event: "made", results: made });

    // The test activates the icon with both buttons, scrolls over it and chooses a menu item,
    // in no fixed order of arrival.
    await until(() => count("weft:tray:click") === 2 && count("weft:tray:scroll") === 1
      && count("weft:tray:menu") === 1);

    const changed = {};
    const rid = made.orders.value.rid;
    const large = await call("plugin:image|from_bytes", await largePng());
    changed.large_size = await call("plugin:image|size", { rid: large.value });
    changed.set_temp_dir = await call("plugin:tray|set_temp_dir_path", { rid, path: params.get("temp") });
    changed.set_icon = await call("plugin:tray|set_icon", { rid, icon: large.value });
    changed.release_large = await call("plugin:resources|close", { rid: large.value });
    changed.set_title = await call("plugin:tray|set_title", { rid, title: "Tevlora: nothing new" });
    changed.set_tooltip = await call("plugin:tray|set_tooltip", { rid, tooltip: "No new orders" });
    changed.set_menu_on_left = await call("plugin:tray|set_show_menu_on_left_click", { rid, onLeft: true });
    changed.set_template = await call("plugin:tray|set_icon_as_template", { rid, asTemplate: true });
    changed.rename_item = await call("plugin:menu|set_text", { rid: openOrders, text: "Show orders" });
    changed.bad_temp = await call("plugin:tray|set_temp_dir_path", { rid, path: "relative" });
    await report({ event: "changed", results: changed });

    // One more activation, and the page removes the icon.
    await until(() => count("weft:tray:click") === 3);
    const removed = {};
    removed.remove = await call("plugin:tray|remove_by_id", { id: "orders" });
    removed.remove_again = await call("plugin:tray|remove_by_id", { id: "orders" });
    removed.set_after = await call("plugin:tray|set_title", { rid, title: "x" });
    removed.get_after = await call("plugin:tray|get_by_id", { id: "orders" });
    await report({ event: "removed", results: removed });
  }

  window.addEventListener("load", run);
})();
