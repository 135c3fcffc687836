// The page scripts of weft/js, run against small stand-ins of the page's window: the link-click
// rules, the dialog script's choice between the bridge and the page's own dialogs, and the
// bridge's request format.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

const source = (name) => readFileSync(new URL(`../../weft/js/${name}.js`, import.meta.url), "utf8");

function run(name, window, extra = {}) {
  vm.runInNewContext(source(name), { window, URL, TextEncoder, ...extra });
  return window;
}

// Objects made inside the script's context have that context's prototypes: compare as data.
const plain = (value) => JSON.parse(JSON.stringify(value));

// A page with the bridge stand-in that records every call.
function pageWithBridge({ permits = () => false } = {}) {
  const calls = [];
  const listeners = {};
  const window = {
    addEventListener: (type, listener) => (listeners[type] = listener),
    __WEFT_IPC__: {
      invoke: (cmd, args) => {
        calls.push([cmd, args]);
        return Promise.resolve("bridge answer");
      },
      permits: async (cmd) => permits(cmd),
    },
  };
  return { window, calls, listeners };
}

function link(href, target = "") {
  return { nodeName: "A", href, target };
}

function click(path, options = {}) {
  const event = {
    defaultPrevented: false,
    button: 0,
    metaKey: false,
    altKey: false,
    ctrlKey: false,
    shiftKey: false,
    ...options,
    composedPath: () => path,
    preventDefault() {
      this.prevented = true;
    },
  };
  return event;
}

test("link clicks: taken over exactly by the five rules", () => {
  const span = { nodeName: "SPAN" };
  const text = { nodeName: "#text" };
  const cases = [
    // [what, path, event options, opened URL or null]
    ["target _blank https", [link("https://a.example/x", "_blank")], {}, "https://a.example/x"],
    ["target _blank http", [link("http://a.example/", "_blank")], {}, "http://a.example/"],
    ["target _blank mailto", [link("mailto:a@b.example", "_blank")], {}, "mailto:a@b.example"],
    ["target _blank tel", [link("tel:+420123", "_blank")], {}, "tel:+420123"],
    ["Ctrl on a plain link", [link("https://a.example/")], { ctrlKey: true }, "https://a.example/"],
    ["Shift on a plain link", [link("https://a.example/")], { shiftKey: true }, "https://a.example/"],
    ["inner element", [text, span, link("https://a.example/", "_blank")], {}, "https://a.example/"],
    ["lower-case node name", [{ nodeName: "a", href: "https://a.example/", target: "_blank" }], {}, "https://a.example/"],
    ["first link outwards wins", [link("https://inner.example/", "_blank"), link("https://outer.example/", "_blank")], {}, "https://inner.example/"],
    ["plain link", [link("https://a.example/")], {}, null],
    ["already prevented", [link("https://a.example/", "_blank")], { defaultPrevented: true }, null],
    ["middle button", [link("https://a.example/", "_blank")], { button: 1 }, null],
    ["Meta held", [link("https://a.example/", "_blank")], { metaKey: true }, null],
    ["Alt held", [link("https://a.example/", "_blank")], { altKey: true }, null],
    ["no link", [text, span], {}, null],
    ["empty address", [link("", "_blank")], {}, null],
    ["target _self", [link("https://a.example/", "_self")], {}, null],
    ["file scheme", [link("file:///etc/passwd", "_blank")], {}, null],
    ["javascript scheme", [link("javascript:void(0)", "_blank")], {}, null],
    ["ftp scheme with Ctrl", [link("ftp://a.example/")], { ctrlKey: true }, null],
  ];
  for (const [what, path, options, opened] of cases) {
    const page = pageWithBridge();
    run("link_click", page.window, { document: { baseURI: "weft://localhost/" } });
    const event = click(path, options);
    page.listeners.click(event);
    if (opened === null) {
      assert.deepEqual(page.calls, [], what);
      assert.equal(event.prevented, undefined, what);
    } else {
      assert.deepEqual(plain(page.calls), [["plugin:opener|open_url", { url: opened }]], what);
      assert.equal(event.prevented, true, what);
    }
  }
});

test("dialogs: the page keeps its own alert and confirm where the bridge refuses them", async () => {
  const asked = [];
  const page = pageWithBridge({ permits: () => false });
  page.window.alert = (message) => {
    asked.push(["alert", message]);
  };
  page.window.confirm = (message) => (asked.push(["confirm", message]), false);
  run("dialog", page.window);
  await new Promise((settled) => setImmediate(settled));

  assert.equal(page.window.confirm("Delete order 7?"), false); // the user's answer, not a promise
  assert.equal(page.window.alert("saved"), undefined);
  assert.deepEqual(asked, [["confirm", "Delete order 7?"], ["alert", "saved"]]);
  assert.deepEqual(page.calls, []);
});

test("dialogs: where the bridge carries them out, alert and confirm go to the dialog service", async () => {
  const questions = [];
  const page = pageWithBridge({ permits: (cmd) => (questions.push(cmd), true) });
  page.window.alert = () => assert.fail("the page's own alert");
  page.window.confirm = () => assert.fail("the page's own confirm");
  run("dialog", page.window);
  // Until the window has answered, the page keeps its own dialogs.
  assert.throws(() => page.window.alert("early"), /the page's own alert/);
  await new Promise((settled) => setImmediate(settled));

  assert.equal(page.window.alert(42), undefined);
  const answer = page.window.confirm("Delete?");
  assert.ok(answer instanceof Promise);
  assert.equal(await answer, "bridge answer");
  page.window.alert();
  assert.deepEqual(plain(page.calls), [
    ["plugin:dialog|message", { message: "42" }],
    ["plugin:dialog|confirm", { message: "Delete?" }],
    ["plugin:dialog|message", { message: "" }],
  ]);
  // Asked once per operation and page.
  assert.deepEqual(questions, ["plugin:dialog|message", "plugin:dialog|confirm"]);
});

test("bridge: JSON and raw-byte calls, replies and rejections", async () => {
  const requests = [];
  const answers = [
    { ok: true, json: async () => ({ greeting: "hi" }) },
    { ok: false, text: async () => "Command nosuch not found" },
    { ok: true, json: async () => null },
    { ok: true, json: async () => null },
    { ok: true, json: async () => null },
    { ok: true, json: async () => true },
    { ok: false, text: async () => "Command plugin:dialog|message not allowed by ACL" },
  ];
  const window = {
    fetch: async (url, init) => (requests.push([url, init]), answers.shift()),
  };
  run("bridge", window, { Headers, crypto, ArrayBuffer, Uint8Array, Uint32Array, JSON, Map, Object, String });

  assert.deepEqual(await window.__WEFT_INVOKE__("greet", { name: "Ada" }), { greeting: "hi" });
  await assert.rejects(window.__WEFT_INVOKE__("nosuch"), (error) => error === "Command nosuch not found");
  await window.__WEFT_INVOKE__("plugin:app|version");
  await window.__WEFT_INVOKE__("greet", new Uint8Array([1, 2, 3]).subarray(1));
  await window.__WEFT_INVOKE__("greet", { name: "é" }); // multi-byte text counts in bytes

  assert.equal(requests[0][0], "ipc://localhost/greet");
  assert.equal(requests[0][1].method, "POST");
  // Every body is bytes with its length stated: the native side reads no other.
  const text = (body) => new TextDecoder().decode(body);
  assert.equal(text(requests[0][1].body), '{"name":"Ada"}');
  assert.equal(requests[0][1].headers.get("content-type"), "application/json");
  assert.equal(requests[0][1].headers.get("weft-body-length"), "14");
  assert.equal(requests[2][0], "ipc://localhost/plugin%3Aapp%7Cversion");
  assert.equal(text(requests[2][1].body), "{}");
  assert.equal(requests[3][1].headers.get("content-type"), "application/octet-stream");
  assert.equal(requests[3][1].headers.get("weft-body-length"), "2");
  assert.deepEqual([...requests[3][1].body], [2, 3]);

  assert.equal(requests[4][1].headers.get("weft-body-length"), String('{"name":"é"}'.length + 1));
  // The question is asked in the address alone, with no arguments; a refusal answers false.
  assert.equal(await window.__WEFT_IPC__.permits("greet"), true);
  assert.equal(await window.__WEFT_IPC__.permits("plugin:dialog|message"), false);
  assert.equal(requests[5][0], "ipc://localhost/weft%3Apermits?cmd=greet");
  assert.equal(requests[5][1].body.byteLength, 0);
  assert.equal(requests[5][1].headers.get("weft-body-length"), "0");

  const delivered = [];
  const id = window.__WEFT_IPC__.transformCallback((message) => delivered.push(message));
  window.__WEFT_IPC__.deliver(id, { payload: 1 });
  window.__WEFT_IPC__.deliver(id + 1, { payload: 2 });
  assert.deepEqual(delivered, [{ payload: 1 }]);
});

test("bridge: calls and the question go through the extension's channel when it is there", async () => {
  const sent = [];
  const window = {
    fetch: () => assert.fail("a request to the transport"),
    __weftChannel__: (address, fields, body, settle) => {
      sent.push([address, fields, [...body]]);
      if (address.startsWith("weft%3Apermits")) settle(true, "true");
      else if (address === "nosuch") settle(false, "Command nosuch not found");
      else settle(true, '{"greeting":"hi"}');
      return true;
    },
  };
  run("bridge", window, { Headers, crypto, ArrayBuffer, Uint8Array, Uint32Array, JSON, Map, Object, String });

  assert.equal("__weftChannel__" in window, false); // taken out of the page's reach
  assert.deepEqual(await window.__WEFT_INVOKE__("greet", { name: "Ada" }), { greeting: "hi" });
  await assert.rejects(window.__WEFT_INVOKE__("nosuch"), (error) => error === "Command nosuch not found");
  assert.equal(await window.__WEFT_IPC__.permits("plugin:app|version"), true);
  assert.deepEqual(plain(sent[0][1]), ["content-type", "application/json", "weft-body-length", "14"]);
  assert.equal(sent[2][0], "weft%3Apermits?cmd=plugin%3Aapp%7Cversion");
  assert.deepEqual(plain(sent[2][2]), []);
});
