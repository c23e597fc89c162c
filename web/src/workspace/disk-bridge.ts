// The unit tests' disk bridge as the sidebar's tests import it; it is
// defined with the other test support in testing/disk-bridge.ts.
export { installDiskBridge, type DiskBridge } from "@/testing/disk-bridge";
