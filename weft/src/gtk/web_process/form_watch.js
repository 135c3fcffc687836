// Runs in the autofill extension's own script world of each frame: pages cannot see or change
// what it defines. report(kind, json, element) hands a message to the extension; nextId() gives
// a field id unique in the page; isUserEdited(element) asks the engine whether the user edited
// the field.
(function (report, nextId, isUserEdited) {
  "use strict";
  const TEXT_LIKE = new Set(["text", "search", "email", "tel", "url", "number"]);
  const MAX_VALUE = 200;
  // The deepest frame and the most frames of one window that placing a field looks through.
  const MAX_DEPTH = 32;
  const MAX_FRAMES = 1000;

  function chars(text) {
    let count = 0;
    for (const _ of text) count++;
    return count;
  }

  // Where a frame element's content starts in its own document's viewport: past its border
  // and its padding.
  function contentOffset(host) {
    const outer = host.getBoundingClientRect();
    const style = host.ownerDocument.defaultView.getComputedStyle(host);
    return [outer.left + host.clientLeft + (parseFloat(style.paddingLeft) || 0),
            outer.top + host.clientTop + (parseFloat(style.paddingTop) || 0)];
  }

  // The field's box from the viewport of the highest window this world may read around it,
  // through every frame between: a parent of another origin stops the walk. `view` is that
  // window.
  function reach(element) {
    const rect = element.getBoundingClientRect();
    let x = rect.left, y = rect.top;
    let view = element.ownerDocument.defaultView;
    try {
      while (view && view !== view.top && view.frameElement) {
        const [left, top] = contentOffset(view.frameElement);
        x += left;
        y += top;
        view = view.parent;
      }
    } catch (e) {}
    return {box: [x, y, rect.width, rect.height], view};
  }

  function box(element) {
    return reach(element).box;
  }

  // A window's way down from the top window: at each step its index among its parent's
  // frames, as "2,0" ("" for the top). Windows of other origins still tell their parent, their
  // frames and how many there are. null when the way cannot be told.
  function pathOf(view) {
    const steps = [];
    try {
      while (view && view !== view.top) {
        if (steps.length >= MAX_DEPTH) return null;
        const parent = view.parent;
        const count = Math.min(parent.length, MAX_FRAMES);
        let index = -1;
        for (let i = 0; i < count && index < 0; i++)
          if (parent[i] === view) index = i;
        if (index < 0) return null;
        steps.unshift(index);
        view = parent;
      }
    } catch (e) {
      return null;
    }
    return view ? steps.join(",") : null;
  }

  // The way down to the window whose viewport the field's box is reported from.
  function framePath(element) {
    return pathOf(reach(element).view);
  }

  // This window's own way down from the top.
  function ownPath() {
    return pathOf(window);
  }

  // The frame element of `doc` that shows the window `child`, or null.
  function hostOf(doc, child) {
    if (!doc || !child) return null;
    for (const host of doc.querySelectorAll("iframe, frame, object")) {
      try {
        if (host.contentWindow === child) return host;
      } catch (e) {}
    }
    return null;
  }

  // From this window down `steps` (a path as pathOf writes it): where the frame at their end
  // starts in this viewport, through as many steps as this world may read, as [x, y, steps
  // taken]. A frame of another origin on the way stops the walk there; its own window goes on
  // from it. null when a step leads to no frame element.
  function offsetDown(steps) {
    let doc = document, x = 0, y = 0, taken = 0;
    for (const step of steps === "" ? [] : String(steps).split(",")) {
      if (!doc || !doc.defaultView) break;
      const host = hostOf(doc, doc.defaultView[Number(step)]);
      if (!host) return null;
      const [left, top] = contentOffset(host);
      x += left;
      y += top;
      taken++;
      let inner = null;
      try {
        inner = host.contentDocument;
      } catch (e) {}
      doc = inner;
    }
    return [x, y, taken];
  }

  // The origin of the element's document as the engine has it, not its address's: an
  // about:blank or srcdoc document has its creator's, a sandboxed one an opaque origin ("null"),
  // which no report may carry. Read in our world, where the page cannot change the answer; a
  // document without a window (its frame removed) has none.
  function originOf(element) {
    const view = element.ownerDocument.defaultView;
    return view ? view.origin : "null";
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
    // The engine tells of a frame's fields a moment after its page's: a field may have the
    // focus and the user's first characters by then, which no listener heard. It is reported
    // as focused, and as typed into only when the engine says the user edited it.
    const doc = element.ownerDocument;
    if (doc.activeElement === element && doc.hasFocus()) {
      report("focus", fieldReport("focus", element), element);
      if (element.value && isUserEdited(element))
        report("input", fieldReport("input", element), element);
    }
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

  return {watchAll, submission, fillable, report: fieldReport, framePath, ownPath, offsetDown};
})
