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

  // Where a frame element's content starts within its own viewport: past its border and
  // its padding.
  function contentOffset(host) {
    const outer = host.getBoundingClientRect();
    const style = host.ownerDocument.defaultView.getComputedStyle(host);
    return [outer.left + host.clientLeft + (parseFloat(style.paddingLeft) || 0),
            outer.top + host.clientTop + (parseFloat(style.paddingTop) || 0)];
  }

  // The field's box from the viewport of the highest frame this world may read in it, through
  // every frame between; a parent of another origin stops the walk. `view` is that frame.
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

  // The way from the top frame down to the highest frame this world may read around the
  // field: each step the frame's index among its parent's frames, as JSON. Windows of other
  // origins still tell their parent, their frames and their count. "null" when the field's
  // document is gone or the frames are nested too deep.
  function framePath(element) {
    let view = reach(element).view;
    const path = [];
    try {
      while (view && view !== view.top) {
        if (path.length >= 32) return "null";
        const parent = view.parent;
        let index = -1;
        for (let i = 0; i < parent.length && index < 0; i++)
          if (parent[i] === view) index = i;
        if (index < 0) return "null";
        path.unshift(index);
        view = parent;
      }
    } catch (e) {
      return "null";
    }
    return view ? JSON.stringify(path) : "null";
  }

  // In the top frame: where the frame at `path` (framePath's JSON) starts in this viewport,
  // as [x, y], or null when a frame on the way is not this world's to read.
  function frameOffset(path) {
    let steps;
    try {
      steps = JSON.parse(path);
    } catch (e) {
      return null;
    }
    if (!Array.isArray(steps) || steps.length > 32) return null;
    let doc = document, x = 0, y = 0;
    for (let i = 0; i < steps.length; i++) {
      if (!doc || !Number.isInteger(steps[i])) return null;
      const child = doc.defaultView[steps[i]];
      let host = null;
      for (const candidate of doc.querySelectorAll("iframe, frame"))
        if (candidate.contentWindow === child) host = candidate;
      if (!host) return null;
      const [left, top] = contentOffset(host);
      x += left;
      y += top;
      let inner = null;
      try {
        inner = host.contentDocument;
      } catch (e) {}
      doc = inner;
    }
    return [x, y];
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

  return {watchAll, submission, fillable, report: fieldReport, framePath, frameOffset};
})
