// Runs in the autofill extension's own script world of each frame: pages cannot see or change
// what it defines. report(kind, json, element) hands a message to the extension; nextId() gives
// a field id unique in the page; isUserEdited(element) asks the engine whether the user edited
// the field.
(function (report, nextId, isUserEdited) {
  "use strict";
  const TEXT_LIKE = new Set(["text", "search", "email", "tel", "url", "number"]);
  const MAX_VALUE = 200;

  function chars(text) {
    let count = 0;
    for (const _ of text) count++;
    return count;
  }

  // The field's box from the top document's viewport, through every frame the script may
  // reach; a frame of another origin stops the walk.
  function box(element) {
    const rect = element.getBoundingClientRect();
    let x = rect.left, y = rect.top;
    try {
      let view = element.ownerDocument.defaultView;
      while (view && view !== view.top && view.frameElement) {
        const host = view.frameElement;
        const outer = host.getBoundingClientRect();
        x += outer.left + host.clientLeft;
        y += outer.top + host.clientTop;
        view = view.parent;
      }
    } catch (e) {}
    return [x, y, rect.width, rect.height];
  }

  function originOf(element) {
    const location = element.ownerDocument.location;
    return location ? location.origin : "null";
  }

  function isMain(element) {
    const view = element.ownerDocument.defaultView;
    return !!view && view === view.top;
  }

  function facts(element) {
    const form = element.form;
    return {
      name: element.name || element.id || "",
      type: element.type,
      autocomplete: element.getAttribute("autocomplete") || "",
      form_autocomplete: form ? form.getAttribute("autocomplete") || "" : "",
    };
  }

  function fieldReport(kind, element) {
    if (!TEXT_LIKE.has(element.type) || chars(element.value) > MAX_VALUE)
      return JSON.stringify({kind: "blur", field: element.__weftField});
    return JSON.stringify(Object.assign({kind, field: element.__weftField, main: isMain(element),
                                         origin: originOf(element)}, facts(element),
                                        {value: element.value, rect: box(element)}));
  }

  function watch(element) {
    if (!(element instanceof HTMLInputElement) || element.__weftField) return;
    element.__weftField = nextId();
    element.addEventListener("focus", (event) => {
      if (event.isTrusted) report("focus", fieldReport("focus", element), element);
    });
    element.addEventListener("input", (event) => {
      if (event.isTrusted) report("input", fieldReport("input", element), element);
    });
    element.addEventListener("blur", () => {
      report("blur", JSON.stringify({kind: "blur", field: element.__weftField}), element);
    });
  }

  function watchAll(elements) {
    for (const element of elements) {
      if (element instanceof HTMLFormElement) {
        for (const control of element.elements) watch(control);
      } else {
        watch(element);
      }
    }
  }

  // The submission of `form`: its text-like fields that the user edited.
  function submission(form) {
    const fields = [];
    for (const element of form.elements) {
      if (fields.length >= 64) break;
      if (!(element instanceof HTMLInputElement) || !TEXT_LIKE.has(element.type)) continue;
      if (!element.value || chars(element.value) > MAX_VALUE || !isUserEdited(element)) continue;
      fields.push(Object.assign(facts(element), {value: element.value}));
    }
    return JSON.stringify({kind: "submit", main: isMain(form), origin: originOf(form), fields});
  }

  // Whether `element` may be filled for `origin` now: still in its document, focused there,
  // a text-like field that takes input, of that origin.
  function fillable(element, origin) {
    return element.isConnected && element.ownerDocument.activeElement === element &&
           TEXT_LIKE.has(element.type) && !element.readOnly && !element.disabled &&
           originOf(element) === origin;
  }

  return {watchAll, submission, fillable, report: fieldReport};
})
