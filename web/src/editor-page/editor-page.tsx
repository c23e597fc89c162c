// Placeholder until the page is built.
export function EditorPage() {
  return <div data-testid="page-placeholder">EditorPage</div>;
}
