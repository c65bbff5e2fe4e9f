// The chai 4.3.8 source, in the form that defines the global `chai` when evaluated as a plain
// script. It is only ever evaluated inside the sandbox's engine.
import source from "chai/chai.js?raw";

export const CHAI_SOURCE: string = source;
