/** When the first workspace of this page showed its items; read by start-up and by the start-up benchmarks. */
export const WORKBENCH_LOADED_MARK = "vl.workbench.loaded";
