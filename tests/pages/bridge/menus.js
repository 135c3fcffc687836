// Builds a window menu through the menu service, reports each activated item, and changes the
// menu when "更新菜单" is activated. Every outcome goes to the test's loopback site, named in the
// fragment: #report=http://127.0.0.1:PORT/report&icon=/path/to/a/large.png
(() => {
  const params = new URLSearchParams(location.hash.slice(1));
  const reportUrl = params.get("report");

  function report(data) {
    return fetch(reportUrl, {
      method: "POST",
      mode: "no-cors",
      headers: { "content-type": "text/plain" },
      body: JSON.stringify(data),
    });
  }

  const invoke = (operation, args) => window.__WEFT_INVOKE__("plugin:menu|" + operation, args);
  async function outcome(promise) {
    try {
      return { ok: true, value: await promise };
    } catch (e) {
      return { ok: false, error: String(e) };
    }
  }
  const make = async (kind, options) => (await invoke("new", { kind, options })).rid;

  async function build() {
    const results = {};
    let popupMenu;
    const ipc = window.__WEFT_IPC__;
    const handler = ipc.transformCallback(async (message) => {
      const id = message.payload.id;
      await report({ event: "menu", id });
      if (id === "update") {
        await invoke("set_text", { rid: items.newOrder, text: "创建订单" });
        await invoke("set_checked", { rid: items.archived, checked: false });
        await invoke("set_enabled", { rid: items.csv, enabled: false });
        await report({ event: "updated" });
      }
      if (id === "popup")
        await report({ event: "popup", result: await outcome(invoke("popup", { rid: popupMenu, at: { x: 40, y: 60 } })) });
    });
    await window.__WEFT_INVOKE__("plugin:event|listen", { event: "weft:menu", handler });

    const items = {};
    items.newOrder = await make("normal", { id: "new-order", text: "新建订单", accelerator: "CmdOrCtrl+N" });
    items.archived = await make("check", { id: "show-archived", text: "显示已归档" });
    items.csv = await make("normal", { id: "export-csv", text: "CSV" });
    const exportMenu = await make("submenu", { id: "export", text: "导出", items: [items.csv] });
    const separator = await make("predefined", { item: "separator" });
    const orders = await make("submenu", {
      id: "orders", text: "订单", items: [items.newOrder, items.archived, separator, exportMenu],
    });
    const update = await make("normal", { id: "update", text: "更新菜单" });
    const quit = await make("predefined", { item: "quit" });
    const popupItem = await make("normal", { id: "popup", text: "弹出菜单" });
    const tools = await make("submenu", { id: "tools", text: "工具", items: [update, popupItem] });
    popupMenu = await make("menu", { items: [await make("normal", { id: "popup-item", text: "弹出项" })] });
    const menu = await make("menu", { items: [orders, tools] });

    // An icon item from a large image file.
    const image = await outcome(window.__WEFT_INVOKE__("plugin:image|from_path", { path: params.get("icon") }));
    results.big_image = image.ok ? await outcome(window.__WEFT_INVOKE__("plugin:image|size", { rid: image.value })) : image;
    if (image.ok) {
      const logo = await make("icon", { id: "logo", text: "徽标", icon: image.value });
      results.logo = await outcome(invoke("append", { rid: tools, items: [logo] }));
      results.image_close = await outcome(window.__WEFT_INVOKE__("plugin:resources|close", { rid: image.value }));
    }
    results.quit_append = await outcome(invoke("append", { rid: tools, items: [quit] }));
    results.window_menu = await outcome(invoke("set_as_window_menu", { rid: menu }));

    // Mistakes and hostile calls.
    results.unknown = await outcome(invoke("text", { rid: 999999 }));
    results.in_itself = await outcome(invoke("append", { rid: exportMenu, items: [exportMenu] }));
    results.out_of_range = await outcome(invoke("insert", { rid: orders, items: [update], position: 99 }));
    const loose = await make("submenu", { id: "loose", text: "Loose" });
    const inner = await make("submenu", { id: "inner", text: "Inner" });
    await invoke("append", { rid: loose, items: [inner] });
    results.cycle = await outcome(invoke("append", { rid: inner, items: [loose] }));
    const spare = await make("normal", { id: "spare", text: "Spare" });
    await invoke("append", { rid: loose, items: [spare] });
    results.remove_once = await outcome(invoke("remove", { rid: loose, item: spare }));
    results.remove_twice = await outcome(invoke("remove", { rid: loose, item: spare }));
    results.mac_help = await outcome(invoke("set_as_help_menu_for_macos", { rid: loose }));
    // 10,000 items in one submenu, then let go of again.
    const many = [];
    for (let start = 0; start < 10000; start += 500) {
      const chunk = [];
      for (let i = start; i < start + 500; i++) chunk.push(make("normal", { text: "item " + i }));
      many.push(...(await Promise.all(chunk)));
    }
    const big = await make("submenu", { id: "big", text: "Big", items: many });
    results.big_items = await outcome(invoke("items", { rid: big }).then((list) => list.length));
    const close = (rid) => window.__WEFT_INVOKE__("plugin:resources|close", { rid });
    for (let start = 0; start < many.length; start += 500)
      await Promise.all(many.slice(start, start + 500).map(close));
    await close(big);
    results.big_closed = await outcome(invoke("text", { rid: big }));
    results.get = await outcome(invoke("get", { rid: menu, id: "export-csv" }));
    results.csv_rid = items.csv;
    await report({ event: "built", results });
  }

  window.addEventListener("load", () => {
    build().catch((e) => report({ event: "failed", error: String(e) }));
  });
})();
