import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { renderToString } from "react-dom/server";
import { useState, type ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeWindow, setWindowWidth } from "@/testing/fake-window";
import {
  Sidebar,
  SidebarContent,
  SidebarFooter,
  SidebarGroup,
  SidebarGroupAction,
  SidebarGroupContent,
  SidebarGroupLabel,
  SidebarHeader,
  SidebarMenu,
  SidebarMenuButton,
  SidebarMenuItem,
  SidebarMenuSub,
  SidebarProvider,
  SidebarTrigger,
  useSidebar,
  type SidebarProviderProps,
} from "./sidebar";

beforeEach(() => installFakeWindow(1024));
afterEach(cleanup);

function State() {
  const { state, open, openMobile, isMobile } = useSidebar();
  return <output data-testid="state">{JSON.stringify({ state, open, openMobile, isMobile })}</output>;
}

const readState = () => JSON.parse(screen.getByTestId("state").textContent!);

function Frame({ children, ...props }: SidebarProviderProps & { children?: ReactNode }) {
  return (
    <SidebarProvider {...props}>
      <Sidebar data-testid="app-sidebar">
        <SidebarContent>
          <SidebarMenu>
            <SidebarMenuItem>
              <SidebarMenuButton tooltip="Settings">Settings</SidebarMenuButton>
            </SidebarMenuItem>
          </SidebarMenu>
        </SidebarContent>
      </Sidebar>
      <main>
        <SidebarTrigger data-testid="sidebar-trigger" />
        <div contentEditable suppressContentEditableWarning data-testid="editor">
          text
        </div>
        <State />
        {children}
      </main>
    </SidebarProvider>
  );
}

const wideSidebar = () => document.querySelector<HTMLElement>('[data-slot="sidebar"]')!;

function press(init: KeyboardEventInit, target: Element | Window = window) {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

describe("keyboard toggle", () => {
  it.each([
    ["Ctrl+S", { key: "s", ctrlKey: true }, true],
    ["Cmd+S", { key: "s", metaKey: true }, true],
    ["Ctrl+Shift+S", { key: "S", ctrlKey: true, shiftKey: true }, false],
    ["Ctrl+S with Caps Lock", { key: "S", ctrlKey: true }, false],
    ["S alone", { key: "s" }, false],
    ["Alt+S", { key: "s", altKey: true }, false],
    ["Ctrl+D", { key: "d", ctrlKey: true }, false],
  ])("%s", (_, init, toggles) => {
    render(<Frame />);
    expect(wideSidebar().dataset.state).toBe("expanded");
    const event = press(init);
    expect(wideSidebar().dataset.state).toBe(toggles ? "collapsed" : "expanded");
    expect(event.defaultPrevented).toBe(toggles);
  });

  it("works while the focus is in an editable, and toggles back", () => {
    render(<Frame />);
    const editor = screen.getByTestId("editor");
    editor.focus();
    press({ key: "s", ctrlKey: true }, editor);
    expect(wideSidebar().dataset.state).toBe("collapsed");
    expect(wideSidebar().dataset.collapsible).toBe("offcanvas");
    press({ key: "s", metaKey: true }, editor);
    expect(wideSidebar().dataset.state).toBe("expanded");
    expect(wideSidebar().dataset.collapsible).toBe("");
  });

  it("stops listening when the provider unmounts", () => {
    const { unmount } = render(<Frame />);
    unmount();
    expect(press({ key: "s", ctrlKey: true }).defaultPrevented).toBe(false);
  });

  it("writes no cookie", () => {
    render(<Frame />);
    press({ key: "s", ctrlKey: true });
    fireEvent.click(screen.getByTestId("sidebar-trigger"));
    act(() => setWindowWidth(500));
    press({ key: "s", ctrlKey: true });
    expect(document.cookie).toBe("");
  });
});

describe("open state", () => {
  it("useSidebar outside a provider throws", () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => render(<State />)).toThrow("useSidebar must be used within a SidebarProvider.");
    spy.mockRestore();
  });

  it("starts closed with defaultOpen false", () => {
    render(<Frame defaultOpen={false} />);
    expect(readState()).toEqual({ state: "collapsed", open: false, openMobile: false, isMobile: false });
  });

  it("the trigger runs the caller's click handler, then toggles", () => {
    const seen: boolean[] = [];
    function Probe() {
      const { open } = useSidebar();
      return (
        <SidebarTrigger data-testid="probe-trigger" onClick={() => seen.push(open)}>
          x
        </SidebarTrigger>
      );
    }
    render(
      <Frame>
        <Probe />
      </Frame>,
    );
    const trigger = screen.getByTestId("probe-trigger");
    expect(trigger.dataset.slot).toBe("sidebar-trigger");
    expect(trigger.dataset.sidebar).toBe("trigger");
    expect(screen.getAllByText("Toggle Sidebar").length).toBeGreaterThan(0);
    fireEvent.click(trigger);
    expect(seen).toEqual([true]);
    expect(readState().open).toBe(false);
  });

  it("with a caller's open and no onOpenChange the toggles change nothing", () => {
    render(<Frame open />);
    press({ key: "s", ctrlKey: true });
    fireEvent.click(screen.getByTestId("sidebar-trigger"));
    expect(readState().open).toBe(true);
    expect(wideSidebar().dataset.state).toBe("expanded");
  });

  it("with a caller's open the change callback gets the new value and the provider follows the caller", () => {
    const changes: boolean[] = [];
    function Controlled() {
      const [open, setOpen] = useState(true);
      return <Frame open={open} onOpenChange={(v) => (changes.push(v), setOpen(v))} />;
    }
    render(<Controlled />);
    press({ key: "s", ctrlKey: true });
    press({ key: "s", ctrlKey: true });
    expect(changes).toEqual([false, true]);
    expect(readState().open).toBe(true);
  });

  it("setOpen takes a value or a function of the current value", () => {
    let ctx: ReturnType<typeof useSidebar> | undefined;
    function Grab() {
      ctx = useSidebar();
      return null;
    }
    render(
      <Frame>
        <Grab />
      </Frame>,
    );
    act(() => ctx!.setOpen(false));
    expect(readState().open).toBe(false);
    act(() => ctx!.setOpen((v) => !v));
    expect(readState().open).toBe(true);
  });
});

describe("forms by window width", () => {
  it.each([
    [767, true],
    [768, false],
  ])("at %i px wide the sheet form is %s", (width, mobile) => {
    setWindowWidth(width);
    render(<Frame />);
    expect(readState().isMobile).toBe(mobile);
    if (mobile) {
      // the sheet starts closed; the shortcut opens it, the state of the wide form is untouched
      expect(document.querySelector('[data-mobile="true"]')).toBeNull();
      press({ key: "s", ctrlKey: true });
      const sheet = document.querySelector<HTMLElement>('[data-mobile="true"]')!;
      expect(sheet.dataset.slot).toBe("sidebar");
      expect(sheet.dataset.sidebar).toBe("sidebar");
      expect(sheet.style.getPropertyValue("--sidebar-width")).toBe("18rem");
      expect(sheet.className.split(" ")).toContain("w-(--sidebar-width)");
      expect(sheet.className.split(" ")).not.toContain("w-3/4");
      expect(screen.getByRole("dialog", { name: "Sidebar" })).toBe(sheet);
      expect(sheet.getAttribute("data-testid")).toBe("app-sidebar");
      expect(readState()).toMatchObject({ open: true, openMobile: true });
    } else {
      const container = document.querySelector<HTMLElement>('[data-slot="sidebar-container"]')!;
      expect(container.getAttribute("data-testid")).toBe("app-sidebar");
      expect(document.querySelector('[data-slot="sidebar-gap"]')).not.toBeNull();
      expect(container.querySelector('[data-slot="sidebar-inner"]')).not.toBeNull();
      expect(document.querySelector('[data-mobile="true"]')).toBeNull();
      press({ key: "s", ctrlKey: true });
      expect(readState()).toMatchObject({ open: false, openMobile: false });
    }
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(document.querySelector('[data-mobile="true"]')!, { key: "Escape" })],
    [
      "a press outside",
      async () => {
        const main = screen.getByTestId("editor");
        fireEvent.pointerDown(main);
        fireEvent.pointerUp(main);
        fireEvent.click(main);
        await act(async () => {});
      },
    ],
  ])("the sheet closes on %s; choosing an entry leaves it open", async (_, close) => {
    setWindowWidth(500);
    render(<Frame />);
    press({ key: "s", ctrlKey: true });
    await act(() => new Promise((r) => setTimeout(r, 0)));
    fireEvent.click(screen.getByRole("button", { name: "Settings" }));
    expect(readState().openMobile).toBe(true);
    await close();
    expect(readState().openMobile).toBe(false);
    expect(document.querySelector('[data-mobile="true"]')).toBeNull();
  });

  it("crossing the breakpoint keeps both open states and switches which one toggles", () => {
    render(<Frame />);
    act(() => setWindowWidth(700));
    expect(readState()).toEqual({ state: "expanded", open: true, openMobile: false, isMobile: true });
    press({ key: "s", ctrlKey: true });
    expect(readState()).toMatchObject({ open: true, openMobile: true });
    act(() => setWindowWidth(1000));
    expect(readState()).toEqual({ state: "expanded", open: true, openMobile: true, isMobile: false });
    expect(document.querySelector('[data-mobile="true"]')).toBeNull();
    press({ key: "s", ctrlKey: true });
    expect(readState()).toMatchObject({ open: false, openMobile: true });
  });

  it("the first frame draws the wide form even on a narrow window", () => {
    setWindowWidth(400);
    const html = renderToString(<Frame />);
    expect(html).toContain('data-slot="sidebar-container"');
    expect(html).not.toContain('data-mobile="true"');
  });

  it("collapsible none draws one plain panel", () => {
    render(
      <SidebarProvider>
        <Sidebar collapsible="none" className="x-mark" data-testid="plain" />
      </SidebarProvider>,
    );
    const panel = screen.getByTestId("plain");
    expect(panel.dataset.slot).toBe("sidebar");
    expect(panel.className).toContain("x-mark");
    expect(document.querySelector('[data-slot="sidebar-container"]')).toBeNull();
  });
});

describe("menu button tooltip", () => {
  const tooltipShown = () => screen.queryByRole("tooltip") !== null;

  it.each([
    ["expanded, wide", 1024, true, false],
    ["collapsed, wide", 1024, false, true],
  ])("%s: shown %s", (_, width, open, shown) => {
    setWindowWidth(width);
    render(<Frame defaultOpen={open} />);
    act(() => screen.getByRole("button", { name: "Settings" }).focus());
    expect(tooltipShown()).toBe(shown);
  });

  it("collapsed, narrow: not shown in the sheet", () => {
    setWindowWidth(500);
    render(<Frame defaultOpen={false} />);
    press({ key: "s", ctrlKey: true });
    act(() => screen.getByRole("button", { name: "Settings" }).focus());
    expect(tooltipShown()).toBe(false);
  });
});

describe("blocks", () => {
  it.each([
    ["sidebar-header", "header", <SidebarHeader data-testid="t" className="x-mark" />],
    ["sidebar-footer", "footer", <SidebarFooter data-testid="t" className="x-mark" />],
    ["sidebar-content", "content", <SidebarContent data-testid="t" className="x-mark" />],
    ["sidebar-group", "group", <SidebarGroup data-testid="t" className="x-mark" />],
    ["sidebar-group-label", "group-label", <SidebarGroupLabel data-testid="t" className="x-mark" />],
    ["sidebar-group-action", "group-action", <SidebarGroupAction data-testid="t" className="x-mark" />],
    ["sidebar-group-content", "group-content", <SidebarGroupContent data-testid="t" className="x-mark" />],
    ["sidebar-menu", "menu", <SidebarMenu data-testid="t" className="x-mark" />],
    [
      "sidebar-menu-item",
      "menu-item",
      <ul>
        <SidebarMenuItem data-testid="t" className="x-mark" />
      </ul>,
    ],
    ["sidebar-menu-button", "menu-button", <SidebarMenuButton data-testid="t" className="x-mark" />],
    ["sidebar-menu-sub", "menu-sub", <SidebarMenuSub data-testid="t" className="x-mark" />],
  ])("%s", (slotName, sidebarName, element) => {
    render(<SidebarProvider data-testid="wrapper">{element}</SidebarProvider>);
    const node = screen.getByTestId("t");
    expect(node.dataset.slot).toBe(slotName);
    expect(node.dataset.sidebar).toBe(sidebarName);
    expect(node.className.split(" ")).toContain("x-mark");
    expect(screen.getByTestId("wrapper").dataset.slot).toBe("sidebar-wrapper");
  });

  it("the wrapper carries the widths, with the caller's style after them", () => {
    render(<SidebarProvider data-testid="wrapper" style={{ "--sidebar-width": "20rem" } as React.CSSProperties} />);
    const wrapper = screen.getByTestId("wrapper");
    expect(wrapper.style.getPropertyValue("--sidebar-width")).toBe("20rem");
    expect(wrapper.style.getPropertyValue("--sidebar-width-icon")).toBe("3rem");
    expect(wrapper.className).toContain("min-h-svh");
  });

  it.each([
    [{}, "default", "false", "h-8"],
    [{ size: "sm" as const, isActive: true }, "sm", "true", "h-7"],
    [{ size: "lg" as const }, "lg", "false", "h-12"],
  ])("menu button %j", (props, size, active, height) => {
    render(
      <SidebarProvider>
        <SidebarMenuButton {...props}>x</SidebarMenuButton>
      </SidebarProvider>,
    );
    const button = document.querySelector<HTMLElement>('[data-slot="sidebar-menu-button"]')!;
    expect(button.dataset.size).toBe(size);
    expect(button.dataset.active).toBe(active);
    expect(button.className.split(" ")).toContain(height);
  });
});
