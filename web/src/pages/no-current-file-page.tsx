// Placeholder until the page is built.
export function NoCurrentFilePage() {
  return <div data-testid="page-placeholder">NoCurrentFilePage</div>;
}
