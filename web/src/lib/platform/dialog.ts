import { invoke } from "@/lib/bridge";

/** The native folder or file chooser; null when the user cancels. */
export function open(options: { directory?: boolean; multiple?: boolean } = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|open", {
    directory: options.directory ?? false,
    multiple: options.multiple ?? false,
  });
}
