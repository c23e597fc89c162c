// Placeholder until the page is built.
export function OnboardingPage() {
  return <div data-testid="page-placeholder">OnboardingPage</div>;
}
