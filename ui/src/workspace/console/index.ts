export { CONSOLE_LIMIT, consoleActions, consoleTime, resetConsole, useConsoleStore } from "./consoleStore";
export type { ConsoleEntry, ConsoleLevel, NewConsoleEntry } from "./consoleStore";
export { ConsoleDrawer } from "./ConsoleDrawer";
export { useConsoleSinks } from "./useConsoleSinks";
