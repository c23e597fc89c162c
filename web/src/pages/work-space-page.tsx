// Placeholder until the page is built.
export function WorkSpacePage() {
  return <div data-testid="page-placeholder">WorkSpacePage</div>;
}
