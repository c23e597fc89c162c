// Placeholder until the page is built.
export function ResetPasswordPage() {
  return <div data-testid="page-placeholder">ResetPasswordPage</div>;
}
