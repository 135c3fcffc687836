// Runs in the autofill extension's own script world of each frame, made as the frame's window
// is made, before the page's scripts: pages cannot see or change what it defines, nor run
// before its listeners. report(kind, json, element) hands a message to the extension; nextId()
// gives a field id unique in the page; isUserEdited(element) asks the engine whether the user
// edited the field.
(function (report, nextId, isUserEdited) {
  "use strict";
  const TEXT_LIKE = new Set(["text", "search", "email", "tel", "url", "number"]);
  const MAX_VALUE = 200;
  // The deepest frame and the most frames of one window that placing a field looks through.
  const MAX_DEPTH = 32;
  const MAX_FRAMES = 1000;
  // The longest id and label text reported, in UTF-16 units.
  const MAX_TEXT = 100;

  function chars(text) {
    let count = 0;
    for (const _ of text) count++;
    return count;
  }

  // Whether `text` has no lone surrogate, which no UTF-8 can carry.
  function wellFormed(text) {
    if (typeof text.isWellFormed === "function") return text.isWellFormed();
    return !/[\uD800-\uDFFF]/.test(text.replace(/[\uD800-\uDBFF][\uDC00-\uDFFF]/g, ""));
  }

  // `text` cut to MAX_TEXT units, a lone surrogate replaced.
  function shortText(text) {
    let cut = String(text || "").slice(0, MAX_TEXT);
    if (typeof cut.toWellFormed === "function") return cut.toWellFormed();
    return wellFormed(cut) ? cut : cut.replace(/[\uD800-\uDFFF]/g, "\uFFFD");
  }

  // ---- What the user did, as the engine's trusted events tell it ---------------------------
  // A flag set by a trusted event lasts until the end of the task that dispatched it: a timer
  // clears it. The engine gives focus and edits in the task of the click or key that made them.
  let userFocus = null;   // {target, tab} while a click or Tab may move the focus
  let userEdit = null;    // the element that a key press, paste or drop of the user went to
  let lastActivation = null; // "click", "enter" or "other": the latest input that activates
  const typedValues = new WeakMap(); // element -> the value the user last typed or chose
  const wasPassword = new WeakSet(); // elements that were password fields in their document

  function untilTaskEnds(clear) {
    setTimeout(clear, 0);
  }

  function isMainWindow() {
    return window === window.top;
  }

  // This window's document's origin as the engine has it (see originOf).
  function windowOrigin() {
    return window.origin;
  }

  function gesture(input) {
    report("gesture", JSON.stringify({kind: "gesture", input, main: isMainWindow(),
                                      origin: windowOrigin()}), null);
  }

  window.addEventListener("mousedown", (event) => {
    if (!event.isTrusted) return;
    lastActivation = "click";
    userFocus = {target: event.target, tab: false};
    untilTaskEnds(() => { userFocus = null; });
    gesture("click");
  }, true);
  window.addEventListener("click", (event) => {
    if (!event.isTrusted) return;
    lastActivation = "click";
    // A click on a label focuses its field.
    userFocus = {target: event.target, tab: false};
    untilTaskEnds(() => { userFocus = null; });
  }, true);
  window.addEventListener("keydown", (event) => {
    if (!event.isTrusted) return;
    if (event.key !== "Escape") lastActivation = event.key === "Enter" ? "enter" : "other";
    if (event.key === "Tab") {
      userFocus = {target: null, tab: true};
      untilTaskEnds(() => { userFocus = null; });
    }
    userEdit = event.target;
    untilTaskEnds(() => { userEdit = null; });
    if (!event.repeat) gesture("key");
  }, true);
  for (const kind of ["keypress", "compositionstart", "compositionupdate", "compositionend",
                      "paste", "cut", "drop"]) {
    window.addEventListener(kind, (event) => {
      if (!event.isTrusted) return;
      userEdit = event.target;
      untilTaskEnds(() => { userEdit = null; });
    }, true);
  }

  function focusedByUser(element) {
    if (!userFocus) return false;
    if (userFocus.tab) return true;
    const target = userFocus.target;
    if (target === element) return true;
    const label = target && target.closest ? target.closest("label") : null;
    return !!label && label.control === element;
  }

  // What the user focused and typed, kept for every field from the window's start: the engine
  // tells of a frame's fields some time after the frame's page is shown, and the user may have
  // focused one and typed into it by then.
  const userFocused = new WeakSet(); // the field that has the focus, when the user gave it
  window.addEventListener("focus", (event) => {
    if (event.isTrusted && focusedByUser(event.target)) userFocused.add(event.target);
  }, true);
  window.addEventListener("blur", (event) => {
    if (event.target) userFocused.delete(event.target);
  }, true);
  window.addEventListener("input", (event) => {
    const target = event.target;
    if (event.isTrusted && target instanceof HTMLInputElement && userEdit === target)
      typedValues.set(target, target.value);
  }, true);

  // A password field that becomes another kind keeps what it was.
  function notePassword(element) {
    if (element instanceof HTMLInputElement && element.type === "password")
      wasPassword.add(element);
  }
  const typeWatch = new MutationObserver(takeTypes);
  function takeTypes(records) {
    for (const record of records) {
      if (record.type === "attributes" && record.oldValue !== null &&
          record.oldValue.trim().toLowerCase() === "password")
        wasPassword.add(record.target);
      notePassword(record.target);
    }
  }
  // Every change of a type attribute in the document, from before the page's first script.
  typeWatch.observe(document, {subtree: true, attributes: true, attributeFilter: ["type"],
                               attributeOldValue: true});
  function settleTypes() {
    takeTypes(typeWatch.takeRecords());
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

  // The text that names the field to the user: its labels, aria-label and placeholder.
  function labelText(element) {
    const parts = [];
    for (const label of element.labels || []) parts.push(label.textContent);
    parts.push(element.getAttribute("aria-label") || "", element.placeholder || "");
    return shortText(parts.join(" ").replace(/\s+/g, " ").trim());
  }

  // The field's name, or its id; "" (a field that takes no part) when it is longer than the
  // 100 bytes the window takes.
  const encoder = new TextEncoder();
  function nameOf(element) {
    const name = element.name || element.id || "";
    if (name.length > 100) return "";
    const text = shortText(name);
    return encoder.encode(text).length > 100 ? "" : text;
  }

  function facts(element) {
    const form = element.form;
    settleTypes();
    notePassword(element);
    return {
      name: nameOf(element),
      type: element.type,
      autocomplete: element.getAttribute("autocomplete") || "",
      form_autocomplete: form ? form.getAttribute("autocomplete") || "" : "",
      id: shortText(element.id),
      label: labelText(element),
      was_password: wasPassword.has(element),
    };
  }

  // The field's opacity with its ancestors' in its document.
  function opacityOf(element) {
    const view = element.ownerDocument.defaultView;
    let opacity = 1;
    for (let node = element; node && node.nodeType === 1 && opacity > 0; node = node.parentElement) {
      const value = parseFloat(view.getComputedStyle(node).opacity);
      if (value >= 0 && value <= 1) opacity *= value;
    }
    return opacity;
  }

  // Whether another element of the document lies on the middle of the field.
  function coveredAt(element) {
    const rect = element.getBoundingClientRect();
    const hit = element.ownerDocument.elementFromPoint(rect.left + rect.width / 2,
                                                       rect.top + rect.height / 2);
    return !(hit === element || (hit && element.contains(hit)));
  }

  function fieldReport(kind, element, byUser) {
    if (!TEXT_LIKE.has(element.type) || chars(element.value) > MAX_VALUE ||
        !wellFormed(element.value))
      return JSON.stringify({kind: "blur", field: element.__weftField});
    return JSON.stringify(Object.assign({kind, field: element.__weftField, main: isMain(element),
                                         origin: originOf(element)}, facts(element),
                                        {value: element.value, rect: box(element),
                                         by_user: !!byUser, opacity: opacityOf(element),
                                         covered: coveredAt(element)}));
  }

  function watch(element) {
    if (!(element instanceof HTMLInputElement) || element.__weftField) return;
    element.__weftField = nextId();
    notePassword(element);
    element.addEventListener("focus", (event) => {
      if (event.isTrusted)
        report("focus", fieldReport("focus", element, focusedByUser(element)), element);
    });
    element.addEventListener("input", (event) => {
      if (!event.isTrusted) return;
      report("input", fieldReport("input", element, userEdit === element), element);
    });
    element.addEventListener("blur", () => {
      report("blur", JSON.stringify({kind: "blur", field: element.__weftField}), element);
    });
    // The engine tells of a frame's fields a moment after its page's: a field may have the
    // focus and the user's first characters by then, which no listener heard. It is reported
    // as focused, and as typed into when the engine says the user edited it; as the user's
    // when this world saw the user focus it and type its text.
    const doc = element.ownerDocument;
    if (doc.activeElement === element && doc.hasFocus()) {
      report("focus", fieldReport("focus", element, userFocused.has(element)), element);
      if (element.value && isUserEdited(element))
        report("input", fieldReport("input", element,
                                    typedValues.get(element) === element.value), element);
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

  // The submission of `form`: its text-like fields whose value is the one the user typed or
  // chose for them, and whether the user submitted it, as the engine's user activation and the
  // input that gave it tell.
  function submission(form) {
    settleTypes();
    const fields = [];
    for (const element of form.elements) {
      if (fields.length >= 64) break;
      if (!(element instanceof HTMLInputElement) || !TEXT_LIKE.has(element.type)) continue;
      const value = element.value;
      if (!value || typedValues.get(element) !== value) continue;
      if (chars(value) > MAX_VALUE || !wellFormed(value) || !isUserEdited(element)) continue;
      fields.push(Object.assign(facts(element), {value, typed: true}));
    }
    const activation = navigator.userActivation ? navigator.userActivation.isActive : false;
    return JSON.stringify({kind: "submit", main: isMain(form), origin: originOf(form),
                           activation, gesture: activation && lastActivation || "none",
                           fields});
  }

  // The user chose `element`'s value from the list.
  function chosen(element) {
    typedValues.set(element, element.value);
  }

  // Whether `element` may be filled for `origin` now: still in its document, focused there,
  // a text-like field that takes input, of that origin.
  function fillable(element, origin) {
    return element.isConnected && element.ownerDocument.activeElement === element &&
           TEXT_LIKE.has(element.type) && !element.readOnly && !element.disabled &&
           originOf(element) === origin;
  }

  return {watchAll, submission, fillable, chosen, report: fieldReport, framePath, ownPath,
          offsetDown};
})
