import { useEffect, useState } from "react";

/** A window narrower than this (in CSS pixels) is narrow ("mobile"). */
export const MOBILE_BREAKPOINT = 768;

/**
 * Whether the window is narrower than MOBILE_BREAKPOINT. False on the first
 * render, so the first frame always draws the wide form; from mount on it
 * follows the media query and stops watching on unmount.
 */
export function useIsMobile(): boolean {
  const [isMobile, setIsMobile] = useState<boolean | undefined>(undefined);

  useEffect(() => {
    const query = window.matchMedia(`(max-width: ${MOBILE_BREAKPOINT - 1}px)`);
    const onChange = () => setIsMobile(window.innerWidth < MOBILE_BREAKPOINT);
    query.addEventListener("change", onChange);
    setIsMobile(window.innerWidth < MOBILE_BREAKPOINT);
    return () => query.removeEventListener("change", onChange);
  }, []);

  return !!isMobile;
}
