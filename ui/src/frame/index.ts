// The window frame: the page layout, the sidebar, the window buttons, the
// toasts and the frame every page is drawn in.

export { AppFrame, sheetOrder, type AppFrameProps, type FrameSlots } from "./AppFrame";
export { Sidebar } from "./Sidebar";
export { NavGroup, type NavGroupProps } from "./NavGroup";
export { NavItem, type NavItemProps } from "./NavItem";
export { WindowButtons } from "./WindowButtons";
export { ToastStack } from "./ToastStack";
export { navGroups, type NavEntry, type NavGroupEntry } from "./nav-table";
export { sidebarLinks, type SidebarLink } from "./links";
export { shellWindowHandle, WindowHandleContext, useWindowHandle, type WindowHandle } from "./window-handle";
