import { configure } from "@testing-library/react";

// A wait for what should come (waitFor, findBy...) may take far longer than
// a quiet machine needs: on a loaded one it still ends as soon as it comes.
configure({ asyncUtilTimeout: 20000 });
