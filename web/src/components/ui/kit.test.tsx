import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactElement } from "react";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeWindow, setPrefersDark } from "@/testing/fake-window";
import { Badge } from "./badge";
import { Button } from "./button";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "./collapsible";
import { Command, CommandDialog, CommandEmpty, CommandGroup, CommandInput, CommandItem, CommandList } from "./command";
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from "./context-menu";
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogOverlay, DialogTitle } from "./dialog";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "./dropdown-menu";
import { Input } from "./input";
import { Popover, PopoverContent, PopoverTrigger } from "./popover";
import { Select, SelectContent, SelectGroup, SelectItem, SelectTrigger, SelectValue } from "./select";
import { Sheet, SheetContent, SheetDescription, SheetHeader, SheetTitle } from "./sheet";
import { Skeleton } from "./skeleton";
import { Toaster } from "./sonner";
import { Table, TableBody, TableCell, TableRow } from "./table";
import { Textarea } from "./textarea";
import { Toggle } from "./toggle";
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from "./tooltip";

beforeEach(() => installFakeWindow(1024));
afterEach(cleanup);

// A full press (down, then the click that follows it) on a node.
async function press(node: Element) {
  fireEvent.pointerDown(node);
  fireEvent.pointerUp(node);
  fireEvent.click(node);
  await act(async () => {});
}

const slot = (name: string) => document.querySelector<HTMLElement>(`[data-slot="${name}"]`);

// Each case renders one block (open where it has an overlay) with a caller's
// class and test id; the slot's node must be the block's outermost node.
const blocks: Array<[string, ReactElement, string]> = [
  ["button", <Button className="x-mark" data-testid="t" />, "BUTTON"],
  ["input", <Input className="x-mark" data-testid="t" />, "INPUT"],
  ["textarea", <Textarea className="x-mark" data-testid="t" />, "TEXTAREA"],
  ["badge", <Badge className="x-mark" data-testid="t" />, "SPAN"],
  ["toggle", <Toggle className="x-mark" data-testid="t" />, "BUTTON"],
  ["skeleton", <Skeleton className="x-mark" data-testid="t" />, "DIV"],
  [
    "table-body",
    <table>
      <TableBody className="x-mark" data-testid="t" />
    </table>,
    "TBODY",
  ],
  [
    "table-row",
    <table>
      <tbody>
        <TableRow className="x-mark" data-testid="t" />
      </tbody>
    </table>,
    "TR",
  ],
  [
    "table-cell",
    <table>
      <tbody>
        <tr>
          <TableCell className="x-mark" data-testid="t" />
        </tr>
      </tbody>
    </table>,
    "TD",
  ],
  [
    "popover-trigger",
    <Popover>
      <PopoverTrigger className="x-mark" data-testid="t" />
    </Popover>,
    "BUTTON",
  ],
  [
    "popover-content",
    <Popover open>
      <PopoverTrigger />
      <PopoverContent className="x-mark" data-testid="t" />
    </Popover>,
    "DIV",
  ],
  [
    "dialog-content",
    <Dialog open>
      <DialogContent className="x-mark" data-testid="t">
        <DialogTitle>T</DialogTitle>
        <DialogDescription>D</DialogDescription>
      </DialogContent>
    </Dialog>,
    "DIV",
  ],
  ["dialog-header", <DialogHeader className="x-mark" data-testid="t" />, "DIV"],
  [
    "sheet-content",
    <Sheet open>
      <SheetContent className="x-mark" data-testid="t">
        <SheetTitle>T</SheetTitle>
        <SheetDescription>D</SheetDescription>
      </SheetContent>
    </Sheet>,
    "DIV",
  ],
  ["sheet-header", <SheetHeader className="x-mark" data-testid="t" />, "DIV"],
  [
    "dropdown-menu-content",
    <DropdownMenu open>
      <DropdownMenuTrigger />
      <DropdownMenuContent className="x-mark" data-testid="t">
        <DropdownMenuItem>a</DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>,
    "DIV",
  ],
  [
    "dropdown-menu-item",
    <DropdownMenu open>
      <DropdownMenuTrigger />
      <DropdownMenuContent>
        <DropdownMenuItem className="x-mark" data-testid="t">
          a
        </DropdownMenuItem>
      </DropdownMenuContent>
    </DropdownMenu>,
    "DIV",
  ],
  [
    "dropdown-menu-trigger",
    <DropdownMenu>
      <DropdownMenuTrigger className="x-mark" data-testid="t" />
    </DropdownMenu>,
    "BUTTON",
  ],
  [
    "context-menu-trigger",
    <ContextMenu>
      <ContextMenuTrigger className="x-mark" data-testid="t">
        area
      </ContextMenuTrigger>
    </ContextMenu>,
    "SPAN",
  ],
  ["collapsible", <Collapsible className="x-mark" data-testid="t" />, "DIV"],
  [
    "collapsible-trigger",
    <Collapsible>
      <CollapsibleTrigger className="x-mark" data-testid="t" />
    </Collapsible>,
    "BUTTON",
  ],
  [
    "collapsible-content",
    <Collapsible open>
      <CollapsibleContent className="x-mark" data-testid="t">
        c
      </CollapsibleContent>
    </Collapsible>,
    "DIV",
  ],
  [
    "select-trigger",
    <Select>
      <SelectTrigger className="x-mark" data-testid="t">
        <SelectValue placeholder="p" />
      </SelectTrigger>
    </Select>,
    "BUTTON",
  ],
  ["command", <Command className="x-mark" data-testid="t" />, "DIV"],
  [
    "command-list",
    <Command>
      <CommandList className="x-mark" data-testid="t" />
    </Command>,
    "DIV",
  ],
  [
    "command-group",
    <Command>
      <CommandList>
        <CommandGroup className="x-mark" data-testid="t" heading="h">
          <CommandItem>i</CommandItem>
        </CommandGroup>
      </CommandList>
    </Command>,
    "DIV",
  ],
  [
    "command-item",
    <Command>
      <CommandList>
        <CommandItem className="x-mark" data-testid="t">
          i
        </CommandItem>
      </CommandList>
    </Command>,
    "DIV",
  ],
  [
    "command-empty",
    <Command>
      <CommandList>
        <CommandEmpty className="x-mark" data-testid="t">
          none
        </CommandEmpty>
      </CommandList>
    </Command>,
    "DIV",
  ],
  [
    "sheet-title",
    <Sheet open>
      <SheetContent>
        <SheetTitle className="x-mark" data-testid="t">
          T
        </SheetTitle>
        <SheetDescription>D</SheetDescription>
      </SheetContent>
    </Sheet>,
    "H2",
  ],
  [
    "sheet-description",
    <Sheet open>
      <SheetContent>
        <SheetTitle>T</SheetTitle>
        <SheetDescription className="x-mark" data-testid="t">
          D
        </SheetDescription>
      </SheetContent>
    </Sheet>,
    "P",
  ],
  [
    "dialog-overlay",
    <Dialog open>
      <DialogOverlay className="x-mark" data-testid="t" />
    </Dialog>,
    "DIV",
  ],
  [
    "command-input",
    <Command>
      <CommandInput className="x-mark" data-testid="t" />
    </Command>,
    "INPUT",
  ],
];

describe("every block marks its outermost node", () => {
  it.each(blocks)("%s", (name, element, tag) => {
    render(element);
    const node = slot(name);
    expect(node, `data-slot="${name}"`).not.toBeNull();
    expect(node!.tagName).toBe(tag);
    // the caller's class and other properties reach the same node
    expect(node).toBe(screen.getByTestId("t"));
    expect(node!.className.split(" ")).toContain("x-mark");
  });

  it("table: the container div holds the table, which takes the caller's class and properties", () => {
    render(<Table className="x-mark" data-testid="t" />);
    const container = slot("table-container")!;
    expect(container.tagName).toBe("DIV");
    expect(container.className).toBe("relative w-full overflow-x-auto");
    expect(container.firstElementChild).toBe(screen.getByTestId("t"));
    expect(slot("table")!.className).toContain("x-mark");
  });

  it("command input: the wrapper row holds the search icon and the input", () => {
    render(
      <Command>
        <CommandInput placeholder="find" />
      </Command>,
    );
    const wrapper = slot("command-input-wrapper")!;
    expect(wrapper.querySelector("svg.lucide-search")).not.toBeNull();
    expect(wrapper.contains(slot("command-input"))).toBe(true);
  });

  it("dialog: overlay and content, with a close button", () => {
    render(
      <Dialog open>
        <DialogContent>
          <DialogTitle>T</DialogTitle>
          <DialogDescription>D</DialogDescription>
        </DialogContent>
      </Dialog>,
    );
    expect(slot("dialog-overlay")!.className).toContain("bg-black/5");
    expect(slot("dialog-title")!.tagName).toBe("H2");
    expect(slot("dialog-description")!.tagName).toBe("P");
    expect(screen.getByRole("button", { name: "Close" })).toBeTruthy();
  });

  it("select: trigger, then an open list with items and the check on the chosen one", () => {
    render(
      <Select open value="b" onValueChange={() => {}}>
        <SelectTrigger size="sm">
          <SelectValue />
        </SelectTrigger>
        <SelectContent>
          <SelectGroup>
            <SelectItem value="a">Alpha</SelectItem>
            <SelectItem value="b">Beta</SelectItem>
          </SelectGroup>
        </SelectContent>
      </Select>,
    );
    expect(slot("select-trigger")!.dataset.size).toBe("sm");
    expect(slot("select-trigger")!.querySelector("svg.lucide-chevron-down")).not.toBeNull();
    expect(slot("select-content")).not.toBeNull();
    expect(slot("select-group")).not.toBeNull();
    const items = document.querySelectorAll('[data-slot="select-item"]');
    expect(items).toHaveLength(2);
    expect(items[0].querySelector("svg.lucide-check")).toBeNull();
    expect(items[1].querySelector("svg.lucide-check")).not.toBeNull();
  });

  it("context menu: opens on a right click on the trigger, items carry inset and variant", () => {
    render(
      <ContextMenu>
        <ContextMenuTrigger>area</ContextMenuTrigger>
        <ContextMenuContent className="x-mark">
          <ContextMenuItem inset>Rename</ContextMenuItem>
          <ContextMenuItem variant="destructive">Delete</ContextMenuItem>
        </ContextMenuContent>
      </ContextMenu>,
    );
    expect(slot("context-menu-content")).toBeNull();
    fireEvent.contextMenu(screen.getByText("area"));
    expect(slot("context-menu-content")!.className).toContain("x-mark");
    const [rename, del] = document.querySelectorAll<HTMLElement>('[data-slot="context-menu-item"]');
    expect(rename.dataset.inset).toBe("true");
    expect(rename.dataset.variant).toBe("default");
    expect(del.dataset.variant).toBe("destructive");
    expect(del.dataset.inset).toBeUndefined();
  });
});

describe("variants and class joining", () => {
  it.each([
    [{}, ["bg-primary", "h-9", "px-4"]],
    [{ variant: "ghost", size: "sm" }, ["hover:bg-accent", "h-8", "px-3"]],
    [{ variant: "outline", size: "icon" }, ["border", "bg-background", "size-9"]],
    [{ variant: "destructive", size: "lg" }, ["bg-destructive", "text-white", "h-10"]],
    [{ variant: "link" }, ["text-primary", "underline-offset-4"]],
  ] as const)("Button %j", (props, expected) => {
    render(<Button {...props}>b</Button>);
    const classes = slot("button")!.className.split(" ");
    for (const c of expected) expect(classes).toContain(c);
  });

  it("a caller's class replaces the block's class of the same group", () => {
    render(<Button className="px-2 bg-transparent">b</Button>);
    const classes = slot("button")!.className.split(" ");
    expect(classes).toContain("px-2");
    expect(classes).not.toContain("px-4");
    expect(classes).toContain("bg-transparent");
    expect(classes).not.toContain("bg-primary");
  });

  it("a popover's width class replaces its default width", () => {
    render(
      <Popover open>
        <PopoverTrigger />
        <PopoverContent className="w-96" />
      </Popover>,
    );
    const classes = slot("popover-content")!.className.split(" ");
    expect(classes).toContain("w-96");
    expect(classes).not.toContain("w-72");
  });

  it("asChild renders the child with the block's slot and classes", () => {
    render(
      <>
        <Button asChild variant="link">
          <a href="#x" className="mine">
            link
          </a>
        </Button>
        <Badge asChild variant="outline">
          <a href="#y">tag</a>
        </Badge>
      </>,
    );
    const button = slot("button")!;
    expect(button.tagName).toBe("A");
    expect(button.getAttribute("href")).toBe("#x");
    expect(button.className).toContain("text-primary");
    expect(button.className).toContain("mine");
    const badge = slot("badge")!;
    expect(badge.tagName).toBe("A");
    expect(badge.className).toContain("text-foreground");
  });

  it("Toggle passes pressed and its callback through", () => {
    const onPressedChange = vi.fn();
    render(<Toggle pressed={false} onPressedChange={onPressedChange} variant="outline" size="sm" />);
    const toggle = slot("toggle")!;
    expect(toggle.dataset.state).toBe("off");
    expect(toggle.className).toContain("border-input");
    expect(toggle.className).toContain("min-w-8");
    fireEvent.click(toggle);
    expect(onPressedChange).toHaveBeenCalledWith(true);
  });
});

describe("overlays", () => {
  it("a sheet has no overlay and no close button, and Escape closes it", () => {
    const onOpenChange = vi.fn();
    render(
      <Sheet open onOpenChange={onOpenChange}>
        <SheetContent side="left">
          <SheetTitle>T</SheetTitle>
          <SheetDescription>D</SheetDescription>
        </SheetContent>
      </Sheet>,
    );
    const content = slot("sheet-content")!;
    expect(content.querySelector("button")).toBeNull();
    expect(document.querySelector('[data-slot="dialog-overlay"], [data-slot="sheet-overlay"]')).toBeNull();
    expect(content.className).toContain("left-0");
    expect(content.className).toContain("border-r");
    fireEvent.keyDown(content, { key: "Escape" });
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("a press outside the sheet closes it", async () => {
    const onOpenChange = vi.fn();
    render(
      <Sheet open onOpenChange={onOpenChange}>
        <SheetContent>
          <SheetTitle>T</SheetTitle>
          <SheetDescription>D</SheetDescription>
        </SheetContent>
      </Sheet>,
    );
    await act(() => new Promise((r) => setTimeout(r, 0)));
    await press(slot("sheet-content")!);
    expect(onOpenChange).not.toHaveBeenCalled();
    await press(document.body);
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("the dialog's close button closes it", () => {
    const onOpenChange = vi.fn();
    render(
      <Dialog open onOpenChange={onOpenChange}>
        <DialogContent>
          <DialogTitle>T</DialogTitle>
          <DialogDescription>D</DialogDescription>
        </DialogContent>
      </Dialog>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("tooltip content is drawn in place, beside its trigger", async () => {
    const { container } = render(
      <TooltipProvider>
        <Tooltip open>
          <TooltipTrigger>tip</TooltipTrigger>
          <TooltipContent>help text</TooltipContent>
        </Tooltip>
      </TooltipProvider>,
    );
    expect(screen.getByRole("tooltip").textContent).toBe("help text");
    // no portal: the content lives inside the rendering container
    expect(container.textContent).toContain("help text");
  });
});

describe("command palette", () => {
  it.each([
    [{}, "Command Palette", "Search for a command to run..."],
    [{ title: "Palette", description: "Pick one" }, "Palette", "Pick one"],
  ])("CommandDialog %j names the dialog for assistive technology", (props, name, description) => {
    render(
      <CommandDialog open {...props}>
        <CommandInput />
      </CommandDialog>,
    );
    const dialog = screen.getByRole("dialog", { name });
    const describedBy = dialog.getAttribute("aria-describedby")!;
    expect(document.getElementById(describedBy)!.textContent).toBe(description);
  });

  it.each([
    ["Escape", () => fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" })],
    ["its close button", () => fireEvent.click(screen.getByRole("button", { name: "Close" }))],
    ["a press outside", () => press(document.body)],
  ])("CommandDialog closes on %s", async (_, close) => {
    const onOpenChange = vi.fn();
    render(
      <CommandDialog open onOpenChange={onOpenChange}>
        <CommandInput />
      </CommandDialog>,
    );
    // the primitive starts watching outside presses on the next tick
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(onOpenChange).not.toHaveBeenCalled();
    await close();
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  function Palette({
    onKeyDown,
    onChoose = () => undefined,
  }: {
    onKeyDown?: (e: React.KeyboardEvent) => void;
    onChoose?: (name: string) => void;
  }) {
    return (
      <Command>
        <CommandInput data-testid="filter" onKeyDown={onKeyDown} />
        <CommandList>
          <CommandEmpty>Nothing found</CommandEmpty>
          <CommandGroup heading="Actions">
            <CommandItem onSelect={() => onChoose("alpha")}>Alpha</CommandItem>
            <CommandItem onSelect={() => onChoose("beta")}>Beta</CommandItem>
          </CommandGroup>
        </CommandList>
      </Command>
    );
  }

  it.each([
    ["Enter chooses the highlighted item", undefined, [], ["alpha"]],
    ["Arrow down moves the highlight to the next item", undefined, ["ArrowDown"], ["beta"]],
    [
      "a handler that prevents Enter keeps the palette from choosing",
      (e: React.KeyboardEvent) => {
        if (e.key === "Enter") e.preventDefault();
      },
      [],
      [],
    ],
  ])("%s", (_, onKeyDown, before: string[], expected: string[]) => {
    const chosen = vi.fn();
    render(<Palette onKeyDown={onKeyDown} onChoose={chosen} />);
    const filter = screen.getByTestId("filter");
    for (const key of before) fireEvent.keyDown(filter, { key });
    fireEvent.keyDown(filter, { key: "Enter" });
    expect(chosen.mock.calls).toEqual(expected.map((name) => [name]));
  });

  it("filters items by the typed text and shows the empty line only without a match", () => {
    render(<Palette />);
    const filter = screen.getByTestId("filter");
    expect(screen.queryByText("Nothing found")).toBeNull();
    fireEvent.change(filter, { target: { value: "bet" } });
    expect(screen.queryByText("Alpha")).toBeNull();
    expect(screen.getByText("Beta")).toBeTruthy();
    fireEvent.change(filter, { target: { value: "zzz" } });
    expect(screen.getByText("Nothing found")).toBeTruthy();
  });
});

describe("Toaster", () => {
  afterEach(() => setPrefersDark(false));

  it.each([
    [false, "light"],
    [true, "dark"],
  ])("with a dark preference %s follows the system (%s)", async (dark, theme) => {
    setPrefersDark(dark);
    render(<Toaster />);
    act(() => {
      toast("saved");
    });
    await screen.findByText("saved");
    const list = document.querySelector<HTMLElement>("[data-sonner-toaster]")!;
    expect(list.dataset.sonnerTheme).toBe(theme);
    expect(list.className).toContain("toaster group");
    expect(list.style.getPropertyValue("--normal-bg")).toBe("var(--popover)");
    expect(list.style.getPropertyValue("--normal-text")).toBe("var(--popover-foreground)");
    expect(list.style.getPropertyValue("--normal-border")).toBe("var(--border)");
    await act(async () => {
      toast.dismiss();
    });
    // The toast leaves on a timer of its own: the test ends once it has, so
    // that timer never fires into a torn-down page.
    await waitFor(() => expect(screen.queryByText("saved")).toBeNull());
  });
});
