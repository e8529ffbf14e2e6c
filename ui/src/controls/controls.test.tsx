// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { formattedRuns } from "./formatting-codes";
import { FormattedText } from "./FormattedText";
import { rimOutline } from "./GlassRim";
import { Icon } from "./Icon";
import { Segmented } from "./Segmented";
import { Switch } from "./Switch";

afterEach(cleanup);

describe("Switch", () => {
  it("asks for the opposite value and shows its state", () => {
    const onChange = vi.fn();
    const { rerender } = render(<Switch on={false} label="Low spec" onChange={onChange} />);
    const control = screen.getByRole("switch", { name: "Low spec" });
    expect(control.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(control);
    expect(onChange).toHaveBeenLastCalledWith(true);
    rerender(<Switch on label="Low spec" onChange={onChange} />);
    expect(control.className).toBe("switch on");
    fireEvent.click(control);
    expect(onChange).toHaveBeenLastCalledWith(false);
    rerender(<Switch on label="Low spec" disabled onChange={onChange} />);
    fireEvent.click(control);
    expect(onChange).toHaveBeenCalledTimes(2);
  });
});

describe("Segmented", () => {
  const options = [
    { value: "skin", label: "Skins" },
    { value: "cape", label: "Capes", badge: 3 },
  ] as const;

  it("marks the chosen option, reports clicked values and shows badges", () => {
    const onChange = vi.fn();
    const { container } = render(<Segmented value="skin" options={options} onChange={onChange} small />);
    expect(container.querySelector(".seg")?.className).toBe("seg small");
    const [skin, cape] = screen.getAllByRole("tab");
    expect(skin.className).toBe("seg-o on");
    expect(skin.getAttribute("aria-selected")).toBe("true");
    expect(cape.querySelector(".seg-b")?.textContent).toBe("3");
    expect(skin.querySelector(".seg-b")).toBeNull();
    fireEvent.click(cape);
    expect(onChange).toHaveBeenCalledWith("cape");
    expect(container.querySelector(".seg-pill")).not.toBeNull();
  });
});

describe("Icon", () => {
  it("draws the font character of its name", () => {
    const { container } = render(<Icon name="home" className="big" />);
    const span = container.querySelector("span")!;
    expect(span.className).toBe("ic big");
    expect(span.textContent).toBe("a");
  });
});

describe("rim outline", () => {
  it.each([
    [200, 100, 14, 13.5],
    [20, 10, 14, 4.5],
    [100, 100, 0, 0],
  ])("a %i x %i box with corner %i gets radius %d", (width, height, corner, radius) => {
    expect(rimOutline(width, height, corner).radius).toBe(radius);
  });
});

describe("formatting codes", () => {
  it.each([
    ["plain", [["plain", {}]]],
    ["§aGreen §lbold", [["Green ", { color: "#55ff55" }], ["bold", { color: "#55ff55", bold: true }]]],
    ["§lBold§cRed", [["Bold", { bold: true }], ["Red", { color: "#ff5555" }]]],
    ["§o§nx§ry", [["x", { italic: true, underline: true }], ["y", {}]]],
    ["§mgone§kkept", [["gone", { strike: true }], ["kept", { strike: true }]]],
    ["§Bupper", [["upper", { color: "#55ffff" }]]],
    ["a§§6b§", [["a", {}], ["b", { color: "#ffaa00" }]]],
    ["§zx§", [["x", {}]]],
    ["", []],
  ] as const)("%j", (text, runs) => {
    expect(formattedRuns(text)).toEqual(runs.map(([t, style]) => ({ text: t, style })));
  });

  it("draws runs with their colours, weights and lines, and a blank line when empty", () => {
    const { container, rerender } = render(<FormattedText text={"§4§lA\n§r§nB§mC"} />);
    const motd = container.querySelector(".motd")!;
    const [a, b, c] = Array.from(motd.querySelectorAll("span"));
    expect(a.textContent).toBe("A\n");
    expect(a.style.color).toBe("#aa0000");
    expect(a.style.fontWeight).toBe("600");
    expect(b.style.textDecoration).toBe("underline");
    expect(c.style.textDecoration).toBe("underline line-through");
    rerender(<FormattedText text="" />);
    expect(container.querySelector(".motd")!.textContent).toBe("\u00a0");
  });
});
