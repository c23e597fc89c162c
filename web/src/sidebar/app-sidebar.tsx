import { Sidebar } from "@/components/ui/sidebar";

// Placeholder until the file tree and its sidebar are built.
export function AppSidebar(_props: { is_authenticated: boolean }) {
  return <Sidebar />;
}
