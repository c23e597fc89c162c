// Placeholder until the page is built.
export function AuthPage() {
  return <div data-testid="page-placeholder">AuthPage</div>;
}
