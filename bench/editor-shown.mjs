// In the page: whether the window shows the document drawn: for the editor,
// its first and last blocks are in the editable and no part of it in the
// window stands undrawn; the plain element is always drawn.
export const SHOWN = `
  const shown = (file) => {
    if (file === null) return true;
    const e = window.__ZORVI_TEST__.editor.editorOf(file);
    const ed = document.querySelector('[data-testid="editable"]');
    if (!e || !ed || e.children.length === 0) return false;
    const has = (node) => !!ed.querySelector('[data-uuid="' + node.uuid + '"]');
    if (!has(e.children[0]) || !has(e.children[e.children.length - 1])) return false;
    for (const part of ed.querySelectorAll('[data-undrawn]')) {
      const box = part.getBoundingClientRect();
      if (box.bottom > 0 && box.top < innerHeight) return false;
    }
    return true;
  };`;
