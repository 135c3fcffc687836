import { flushPromises, mount } from "@vue/test-utils";
import { beforeEach, describe, expect, it, vi } from "vitest";

import App from "../../src/App.vue";
import { invoke } from "../../weft/js/core.js";

vi.mock("../../weft/js/core.js", () => ({ invoke: vi.fn() }));

const SCOPE = "data-v-f927f6a7";

// A promise that the test settles by hand, to control when a reply arrives.
function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function mountPage() {
  const errors = [];
  const wrapper = mount(App, {
    attachTo: document.body,
    global: { config: { errorHandler: (error) => errors.push(error) } },
  });
  return { wrapper, errors, reply: () => wrapper.findAll("p")[1] };
}

async function submit(wrapper, name) {
  if (name !== undefined) await wrapper.get("#greet-input").setValue(name);
  await wrapper.get("form").trigger("submit");
}

beforeEach(() => {
  invoke.mockReset();
  document.body.innerHTML = "";
});

describe("start page", () => {
  it("renders the welcome, the three logo links and the form, all in the component's scope", () => {
    const { wrapper } = mountPage();
    const main = wrapper.get("main.container");

    expect(main.get("h1").text()).toBe("Welcome to Weft + Vue");
    const links = main.findAll(".row > a");
    expect(links.map((a) => [a.attributes("href"), a.attributes("target")])).toEqual([
      ["https://vite.dev", "_blank"],
      ["https://webkitgtk.org", "_blank"],
      ["https://vuejs.org/", "_blank"],
    ]);
    const images = links.map((a) => a.get("img"));
    expect(images.map((img) => [img.attributes("class"), img.attributes("alt")])).toEqual([
      ["logo vite", "Vite logo"],
      ["logo weft", "Weft logo"],
      ["logo vue", "Vue logo"],
    ]);
    expect(main.findAll("p")[0].text()).toBe(
      "Click on the Weft, Vite, and Vue logos to learn more.",
    );

    const form = main.get("form.row");
    expect(form.get("input").attributes("id")).toBe("greet-input");
    expect(form.get("input").attributes("placeholder")).toBe("Enter a name...");
    expect(form.get("button").attributes("type")).toBe("submit");
    expect(form.get("button").text()).toBe("Greet");
    expect(main.findAll("p")[1].text()).toBe("");

    const elements = [main.element, ...main.element.querySelectorAll("*")];
    expect(elements.filter((el) => !el.hasAttribute(SCOPE))).toEqual([]);
  });

  it.each([
    ["an empty field", undefined, ""],
    ["spaces around the name", "  Ada Lovelace  ", "  Ada Lovelace  "],
    ["markup in the name", "<b>bold</b>", "<b>bold</b>"],
  ])("calls greet with %s exactly as typed and no call options", async (_, typed, sent) => {
    invoke.mockResolvedValue("reply");
    const { wrapper } = mountPage();

    await submit(wrapper, typed);

    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke.mock.calls[0]).toEqual(["greet", { name: sent }]);
  });

  it("shows markup in the reply literally, as text", async () => {
    const greeting = "Hello, <img src=x onerror=alert(1)><b>Ada</b>! You've been greeted from C++!";
    invoke.mockResolvedValue(greeting);
    const { wrapper, reply } = mountPage();

    await submit(wrapper, "<b>Ada</b>");
    await flushPromises();

    expect(reply().text()).toBe(greeting);
    expect(reply().element.children).toHaveLength(0);
    expect(reply().element.innerHTML).toContain("&lt;b&gt;Ada&lt;/b&gt;");
  });

  it("keeps the previous reply when a call is rejected, and leaves the rejection uncaught", async () => {
    const { wrapper, errors, reply } = mountPage();
    invoke.mockResolvedValueOnce("Hello, Ada! You've been greeted from C++!");
    await submit(wrapper, "Ada");
    await flushPromises();

    invoke.mockRejectedValueOnce("invalid args `name` for command `greet`");
    await submit(wrapper, "Grace");
    await flushPromises();

    expect(invoke).toHaveBeenCalledTimes(2);
    expect(reply().text()).toBe("Hello, Ada! You've been greeted from C++!");
    expect(errors).toEqual(["invalid args `name` for command `greet`"]);
    expect(wrapper.text()).not.toContain("invalid args");
  });

  it.each([
    ["the second call answers last", [0, 1], "second"],
    ["the first call answers last", [1, 0], "first"],
  ])("after two quick submissions shows the reply that arrives last: %s", async (_, order, last) => {
    const calls = [deferred(), deferred()];
    invoke.mockReturnValueOnce(calls[0].promise).mockReturnValueOnce(calls[1].promise);
    const { wrapper, reply } = mountPage();

    await submit(wrapper, "first");
    await submit(wrapper, "second");
    expect(invoke.mock.calls.map(([, args]) => args.name)).toEqual(["first", "second"]);

    for (const index of order) {
      calls[index].resolve(["first", "second"][index]);
      await flushPromises();
    }
    expect(reply().text()).toBe(last);
  });
});
