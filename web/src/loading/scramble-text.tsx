// A text whose characters settle out of random characters: all at once after a
// number of steps, or one position per step in a chosen order.
import { useEffect, useRef, useState, type CSSProperties, type HTMLAttributes } from "react";

export type RevealDirection = "start" | "end" | "center";

export const DEFAULT_CHARACTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!@#$%^&*()_+";

export interface ScrambleTextProps extends Omit<HTMLAttributes<HTMLSpanElement>, "className"> {
  text: string;
  speed?: number;
  maxIterations?: number;
  sequential?: boolean;
  revealDirection?: RevealDirection | string;
  useOriginalCharsOnly?: boolean;
  characters?: string;
  className?: string;
  parentClassName?: string;
  encryptedClassName?: string;
  animateOn?: "hover" | "view" | string;
}

/** The next position to reveal, with `revealed` already revealed in a text of `n` characters. */
export function nextRevealPosition(direction: string, revealed: ReadonlySet<number>, n: number): number {
  const c = revealed.size;
  switch (direction) {
    case "end":
      return n - 1 - c;
    case "center": {
      const m = Math.floor(n / 2);
      const k = Math.floor(c / 2);
      const candidate = c % 2 === 0 ? m + k : m - k - 1;
      if (candidate >= 0 && candidate < n && !revealed.has(candidate)) return candidate;
      for (let i = 0; i < n; i++) if (!revealed.has(i)) return i;
      return 0;
    }
    default:
      return c;
  }
}

/** The text with every unrevealed, non-space position scrambled. */
export function scramble(
  chars: readonly string[],
  revealed: ReadonlySet<number>,
  characters: string,
  useOriginalCharsOnly: boolean,
  random: () => number = Math.random,
): string {
  if (useOriginalCharsOnly) {
    const open: number[] = [];
    for (let i = 0; i < chars.length; i++) if (chars[i] !== " " && !revealed.has(i)) open.push(i);
    const pool = open.map((i) => chars[i]);
    for (let i = pool.length - 1; i > 0; i--) {
      const j = Math.floor(random() * (i + 1));
      [pool[i], pool[j]] = [pool[j], pool[i]];
    }
    const out = [...chars];
    open.forEach((position, i) => (out[position] = pool[i]));
    return out.join("");
  }
  const set = Array.from(characters);
  return chars
    .map((ch, i) => {
      if (ch === " " || revealed.has(i)) return ch;
      return set[Math.floor(random() * set.length)] ?? ch;
    })
    .join("");
}

const visuallyHidden: CSSProperties = {
  position: "absolute",
  width: "1px",
  height: "1px",
  padding: 0,
  margin: "-1px",
  overflow: "hidden",
  clip: "rect(0,0,0,0)",
  border: 0,
};

export function ScrambleText({
  text,
  speed = 50,
  maxIterations = 10,
  sequential = false,
  revealDirection = "start",
  useOriginalCharsOnly = false,
  characters = DEFAULT_CHARACTERS,
  className = "",
  parentClassName = "",
  encryptedClassName = "",
  animateOn = "hover",
  ...props
}: ScrambleTextProps) {
  const [displayText, setDisplayText] = useState(text);
  const [isActive, setIsActive] = useState(false);
  const [isScrambling, setIsScrambling] = useState(false);
  const [revealed, setRevealed] = useState<ReadonlySet<number>>(() => new Set());
  const [hasAnimated, setHasAnimated] = useState(false);
  const lastText = useRef(text);
  const revealedRef = useRef<ReadonlySet<number>>(revealed);
  const outer = useRef<HTMLSpanElement>(null);

  const updateRevealed = (next: ReadonlySet<number>) => {
    revealedRef.current = next;
    setRevealed(next);
  };

  // A new text starts its reveal from the beginning.
  if (text !== lastText.current) {
    lastText.current = text;
    revealedRef.current = new Set();
    setRevealed(revealedRef.current);
    setIsScrambling(true);
    setHasAnimated(false);
  }

  useEffect(() => {
    if (animateOn !== "view" || !outer.current || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (entry.isIntersecting && !hasAnimated) {
            setIsActive(true);
            setHasAnimated(true);
          }
        }
      },
      { root: null, rootMargin: "0px", threshold: 0.1 },
    );
    observer.observe(outer.current);
    return () => observer.disconnect();
  }, [animateOn, hasAnimated]);

  useEffect(() => {
    if (!isActive) {
      setDisplayText(text);
      updateRevealed(new Set());
      setIsScrambling(false);
      return;
    }
    const chars = Array.from(text);
    let current = new Set(revealedRef.current);
    let steps = 0;
    setIsScrambling(true);
    const timer = setInterval(() => {
      if (sequential) {
        if (current.size < chars.length) {
          current = new Set(current);
          current.add(nextRevealPosition(revealDirection, current, chars.length));
          updateRevealed(current);
          setDisplayText(scramble(chars, current, characters, useOriginalCharsOnly));
        } else {
          clearInterval(timer);
          setIsScrambling(false);
        }
      } else {
        setDisplayText(scramble(chars, current, characters, useOriginalCharsOnly));
        steps += 1;
        if (steps >= maxIterations) {
          clearInterval(timer);
          setIsScrambling(false);
          setDisplayText(text);
        }
      }
    }, speed);
    return () => clearInterval(timer);
  }, [isActive, text, speed, maxIterations, sequential, revealDirection, characters, useOriginalCharsOnly]);

  const hoverHandlers =
    animateOn === "hover" ? { onMouseEnter: () => setIsActive(true), onMouseLeave: () => setIsActive(false) } : {};

  return (
    <span
      ref={outer}
      className={parentClassName}
      style={{ display: "inline-block", whiteSpace: "pre-wrap" }}
      {...hoverHandlers}
      {...props}
    >
      <span style={visuallyHidden}>{displayText}</span>
      <span aria-hidden="true">
        {Array.from(displayText).map((ch, i) => (
          <span key={i} className={revealed.has(i) || !isScrambling || !isActive ? className : encryptedClassName}>
            {ch}
          </span>
        ))}
      </span>
    </span>
  );
}
